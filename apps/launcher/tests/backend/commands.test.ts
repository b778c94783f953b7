import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { BACKEND_ONLY, COMMANDS } from '../../src/lib/bridge';
import { sampleCommands } from '../../src/lib/mock';

// Needs the program that prints the backend's command table as JSON, `[{name, args}]` with the
// argument keys in decoding order (ctest passes it in QV_COMMAND_TABLE).
const dumper = process.env.QV_COMMAND_TABLE;

interface BackendCommand {
  name: string;
  args: string[];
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

  it("src/lib/COMMANDS.md documents exactly the table's commands, with their argument keys", () => {
    // Its rows read "| `name` | `key` (kind), `key` … | runs | answer |".
    const text = readFileSync(new URL('../../../../src/lib/COMMANDS.md', import.meta.url), 'utf8');
    const documented = new Map<string, string[]>();
    for (const [, name, args] of text.matchAll(/^\| `([a-z_]+)` \|([^|]*)\|/gm)) {
      documented.set(
        name,
        [...args.matchAll(/`([a-z_]+)`/g)].map(([, key]) => key),
      );
    }
    const problems: string[] = [];
    for (const { name, args } of table) {
      const keys = documented.get(name);
      if (!keys) {
        problems.push(`COMMANDS.md has no row for \`${name}\``);
      } else if (keyList(keys) !== keyList(args)) {
        problems.push(
          `COMMANDS.md gives \`${name}\` ${keyList(keys)}, the backend reads ${keyList(args)}`,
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
