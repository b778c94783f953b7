import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { BACKEND_ONLY, COMMANDS } from '../../src/lib/bridge';
import { sampleCommands } from '../../src/lib/mock';
import { pageAnswerShapes, type Shape } from './answer-shapes';

// Needs the program that prints the backend's command table as JSON, `[{name, runs, args}]` with
// where each runs (main, task, pool) and its argument keys in decoding order (ctest passes it in
// QV_COMMAND_TABLE).
const dumper = process.env.QV_COMMAND_TABLE;

interface BackendCommand {
  name: string;
  runs: string;
  args: string[];
}

interface DocumentedCommand {
  args: string[];
  runs: string;
  answer: string;
}

// COMMANDS.md's rows: "| `name` | `key` (kind), `key` … | runs | answer |".
function documentedCommands(): Map<string, DocumentedCommand> {
  const text = readFileSync(new URL('../../../../src/lib/COMMANDS.md', import.meta.url), 'utf8');
  const documented = new Map<string, DocumentedCommand>();
  for (const [, name, args, runs, answer] of text.matchAll(
    /^\| `([a-z_]+)` \|([^|]*)\|([^|]*)\|(.*)\|\s*$/gm,
  )) {
    documented.set(name, {
      args: [...args.matchAll(/`([a-z_]+)`/g)].map(([, key]) => key),
      runs: runs.trim(),
      answer: answer.trim(),
    });
  }
  return documented;
}

// Where COMMANDS.md's answer column differs from the page's shape of the answer (which
// answers.test.ts holds the built backend's answers to). The column reads `null …`, `text …`,
// `bool …`, `{keys}`, `list of {keys}`, `list of …` or `the … record`.
function answerColumnProblem(name: string, answer: string, shape: Shape): string | null {
  const keysIn = (text: string) =>
    text
      .slice(1, -1)
      .split(',')
      .map((key) => key.trim());
  const braces = /^(list of )?`?(\{[^}]*\})`?/.exec(answer);
  const expected = (what: string) =>
    `COMMANDS.md answers \`${name}\` with ${what}, the page's shape is ${shape.kind}`;
  if (braces) {
    const list = braces[1] !== undefined;
    const record = list ? (shape.kind === 'array' ? shape.of : null) : shape;
    if (!record || record.kind !== 'record')
      return expected(list ? 'a list of records' : 'a record');
    const page = Object.keys(record.fields);
    const doc = keysIn(braces[2]);
    const extra = doc.filter((key) => !page.includes(key));
    const missing = page.filter((key) => !doc.includes(key));
    if (extra.length || missing.length) {
      return `COMMANDS.md's answer of \`${name}\` has ${keyList(extra)} that the page's ${record.name} has not, and lacks ${keyList(missing)}`;
    }
    return null;
  }
  if (/^null\b/.test(answer)) return shape.kind === 'null' ? null : expected('null');
  if (/^text\b/.test(answer)) return shape.kind === 'string' ? null : expected('text');
  if (/^bool\b/.test(answer)) return shape.kind === 'boolean' ? null : expected('a bool');
  if (/^list of\b/.test(answer)) return shape.kind === 'array' ? null : expected('a list');
  if (/^the .* record$/.test(answer)) return shape.kind === 'record' ? null : expected('a record');
  return `COMMANDS.md answers \`${name}\` with "${answer}": write it as null, text, bool, {keys}, list of {keys}, list of … or the … record`;
}

const keyList = (keys: readonly string[]) => `[${[...keys].sort().join(', ')}]`;

describe.skipIf(!dumper)("the page's commands and the backend's table", () => {
  const table: BackendCommand[] = dumper
    ? JSON.parse(execFileSync(dumper, { encoding: 'utf8' }))
    : [];
  const backend = new Map(table.map((command) => [command.name, command.args]));
  const page = new Map<string, readonly string[]>(Object.entries(COMMANDS));
  const backendOnly = new Set<string>(BACKEND_ONLY);

  it('every command the page calls is in the table, with the same argument keys', () => {
    const problems: string[] = [];
    for (const [name, keys] of page) {
      const declared = backend.get(name);
      if (!declared) {
        problems.push(`the page calls \`${name}\`, which the backend's table does not have`);
      } else if (keyList(keys) !== keyList(declared)) {
        problems.push(
          `\`${name}\`: the page sends ${keyList(keys)}, the backend reads ${keyList(declared)}`,
        );
      }
    }
    expect(problems).toEqual([]);
  });

  it('every command of the table is called by the page or listed in BACKEND_ONLY, not both', () => {
    const problems: string[] = [];
    for (const { name } of table) {
      if (!page.has(name) && !backendOnly.has(name)) {
        problems.push(
          `the backend's \`${name}\` is neither called by the page nor in BACKEND_ONLY (commands.ts)`,
        );
      }
      if (page.has(name) && backendOnly.has(name)) {
        problems.push(`\`${name}\` is called by the page and also listed in BACKEND_ONLY`);
      }
    }
    for (const name of backendOnly) {
      if (!backend.has(name)) {
        problems.push(`BACKEND_ONLY names \`${name}\`, which the backend's table does not have`);
      }
    }
    expect(problems).toEqual([]);
  });

  it("the sample backend answers exactly the table's commands", () => {
    const problems: string[] = [];
    for (const name of sampleCommands) {
      if (!backend.has(name)) {
        problems.push(
          `the sample backend answers \`${name}\`, which the backend's table does not have`,
        );
      }
    }
    for (const name of backend.keys()) {
      if (!sampleCommands.includes(name))
        problems.push(`the sample backend does not answer \`${name}\``);
    }
    expect(problems).toEqual([]);
  });

  it("src/lib/COMMANDS.md documents exactly the table's commands, with their argument keys and where they run", () => {
    const documented = documentedCommands();
    const problems: string[] = [];
    for (const { name, args, runs } of table) {
      const row = documented.get(name);
      if (!row) {
        problems.push(`COMMANDS.md has no row for \`${name}\``);
        continue;
      }
      if (keyList(row.args) !== keyList(args)) {
        problems.push(
          `COMMANDS.md gives \`${name}\` ${keyList(row.args)}, the backend reads ${keyList(args)}`,
        );
      }
      // "main, starts a thread" runs on the main thread.
      const docRuns = row.runs.split(',')[0].trim();
      if (docRuns !== runs) {
        problems.push(
          `COMMANDS.md says \`${name}\` runs on \`${docRuns}\`, the backend's table says \`${runs}\``,
        );
      }
    }
    for (const name of documented.keys()) {
      if (!backend.has(name)) {
        problems.push(`COMMANDS.md documents \`${name}\`, which the backend's table does not have`);
      }
    }
    expect(problems).toEqual([]);
  });
});

// Needs no backend: the page's shapes are the built backend's by answers.test.ts.
describe("COMMANDS.md's answers", () => {
  it("src/lib/COMMANDS.md's answer column agrees with the page's answer shapes", () => {
    const shapes = pageAnswerShapes();
    const problems: string[] = [];
    for (const [name, row] of documentedCommands()) {
      const shape = shapes.get(name);
      if (!shape) {
        problems.push(`COMMANDS.md documents \`${name}\`, for which types.ts declares no answer`);
        continue;
      }
      const problem = answerColumnProblem(name, row.answer, shape);
      if (problem) problems.push(problem);
    }
    expect(problems).toEqual([]);
  });
});
