import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { BACKEND_ONLY, COMMANDS } from '../../src/lib/bridge';
import { mockBackend, readMockParams, resetSample, SAMPLE_DELAY_MS } from '../../src/lib/mock';
import { kindDifferences, pageAnswerShapes, shapeProblems } from './answer-shapes';

// The answers of the built backend, of the sample backend and the page's declaration of them
// (CommandAnswers in src/lib/types.ts) held to each other, field by field. Needs the backend's
// driver for the backend's side (ctest passes it in QV_DEV, and the Python that makes the fixture
// packages in QV_PYTHON); the sample's side runs everywhere.
const driver = process.env.QV_DEV;
const python = process.env.QV_PYTHON ?? 'python3';
const pkggen = fileURLToPath(
  new URL('../../../../tests/fixtures/pkggen/pkggen.py', import.meta.url),
);

const shapes = pageAnswerShapes();
const allCommands = [...Object.keys(COMMANDS), ...BACKEND_ONLY];

// The sample answers after its delay; its runs play their events on a window that records nothing.
async function sampleAnswer(command: string, args: Record<string, unknown>): Promise<unknown> {
  const answer = mockBackend(command, args);
  await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
  return answer;
}

describe("the page's declaration of the answers and the sample backend", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('window', { dispatchEvent: () => true });
    resetSample(readMockParams('?page=home', false));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("declares an answer for every command the backend's side of the page knows, and no other", () => {
    const declared = [...shapes.keys()];
    expect(declared.filter((name) => !allCommands.includes(name))).toEqual([]);
    expect(allCommands.filter((name) => !declared.includes(name))).toEqual([]);
  });

  it("the sample's answer to every command fits the page's shape", async () => {
    const problems: string[] = [];
    for (const [command, shape] of shapes) {
      const answer = await sampleAnswer(command, sampleArgs[command] ?? {});
      for (const p of shapeProblems(answer, shape))
        problems.push(`the sample's \`${command}\`: ${p}`);
    }
    expect(problems).toEqual([]);
  });
});

// Arguments for the sample where the backend's run below does not give them.
const sampleArgs: Record<string, Record<string, unknown>> = {
  save_settings: { settings: {} },
  read_log: { which: 'launcher' },
  scan_game_folder: { path: 'D:\\Games' },
  inspect_keys: { path: 'D:\\Keys\\prod.keys' },
  inspect_firmware: { path: 'D:\\Firmware' },
  launch: { engine: 'compat', room: null },
  set_mod_enabled: { name: 'Kart HD textures', enabled: false },
  open_folder: { which: 'logs' },
  prepare: { engine: 'compat' },
  install_component: { name: 'native' },
  forget_ended_work: { number: 1 },
};

// The commands the backend's run leaves out: each starts work that needs the network, an engine
// or a desktop, and none has an answer beyond null that the others do not already show (list_rooms
// and host_room have their own tests, with a lobby and a router on 127.0.0.1).
const notRun: Record<string, string> = {
  launch: 'starts an engine',
  open_online_client: 'opens the online engine on the desktop',
  prepare: 'converts packages and installs an engine',
  install_component: 'downloads from the network',
  list_rooms: 'asks the lobby on the network',
  host_room: 'opens a port on the router',
};

describe.skipIf(!driver)("the built backend's answers and the page's declaration of them", () => {
  let root = '';
  const env = () => ({
    ...process.env,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'home', '.local', 'share'),
    XDG_CONFIG_HOME: join(root, 'home', '.config'),
    QUORVAN_DATA_DIR: join(root, 'data'),
    QUORVAN_LOSSLESS_DLL: join(root, 'Lossless.dll'),
  });
  // One command through the driver: its answer, or the backend's error text as a failure that
  // names the command.
  const invoke = (command: string, args: Record<string, unknown>): unknown => {
    let out: string;
    try {
      out = execFileSync(driver!, ['invoke', command, JSON.stringify(args)], {
        env: env(),
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'pipe'],
      });
    } catch (e) {
      const failed = e as { stderr?: string; status?: number };
      throw new Error(
        `the backend's \`${command}\` failed (exit ${failed.status}): ${failed.stderr?.trim()}`,
      );
    }
    return JSON.parse(out.split('\n')[0]);
  };

  // A home with a key file and a firmware folder where find_candidates looks, a game folder with
  // a base game, an update, a DLC, another game and a damaged file, a Lossless.dll and a mod:
  // enough that the answers' nested records and lists are there to compare.
  const fixture = { games: '', keys: '', firmware: '' };
  beforeAll(() => {
    root = mkdtempSync(join(tmpdir(), 'qv-answers-'));
    const made = join(root, 'made');
    execFileSync(python, [pkggen, 'all', made], { stdio: 'inherit' });
    const switchDir = join(root, 'home', '.switch');
    mkdirSync(switchDir, { recursive: true });
    cpSync(join(made, 'keys', 'complete'), switchDir, { recursive: true });
    cpSync(join(made, 'firmware', 'fw 16.1'), join(switchDir, 'Firmware 16.1'), {
      recursive: true,
    });
    fixture.keys = join(switchDir, 'prod.keys');
    fixture.firmware = join(switchDir, 'Firmware 16.1');
    fixture.games = join(root, 'Games');
    mkdirSync(fixture.games);
    for (const [name, made_as] of [
      ['Base.nsp', 'cnmt-version-0.nsp'],
      ['Update.nsp', 'cnmt-update-401.nsp'],
      ['DLC.nsp', 'dlc.nsp'],
      ['Other.nsp', 'other-game.nsp'],
      ['Damaged.nsp', 'not-a-package.nsp'],
    ]) {
      cpSync(join(made, 'packages', made_as), join(fixture.games, name));
    }
    writeFileSync(join(root, 'Lossless.dll'), 'MZ');
    const mods = invoke('mods_folder', {}) as string;
    mkdirSync(join(mods, 'HD textures', 'romfs'), { recursive: true });
    writeFileSync(join(mods, 'HD textures', 'romfs', 'a.bin'), 'texture');
  }, 60_000);
  afterAll(() => {
    if (root) rmSync(root, { recursive: true, force: true });
  });

  const argsFor = (command: string): Record<string, unknown> => {
    switch (command) {
      case 'scan_game_folder':
        return { path: fixture.games };
      case 'inspect_keys':
        return { path: fixture.keys };
      case 'inspect_firmware':
        return { path: fixture.firmware };
      case 'set_mod_enabled':
        return { name: 'HD textures', enabled: false };
      case 'save_settings':
        return { settings: invoke('get_settings', {}) };
      default:
        return sampleArgs[command] ?? {};
    }
  };

  it('leaves out only the commands it says why, and those exist', () => {
    expect(Object.keys(notRun).filter((name) => !shapes.has(name))).toEqual([]);
  });

  it("every command it can run answers the page's shape and the sample's fields", async () => {
    vi.useFakeTimers();
    vi.stubGlobal('window', { dispatchEvent: () => true });
    resetSample(readMockParams('?page=home', false));
    const problems: string[] = [];
    const answers = new Map<string, unknown>();
    try {
      for (const [command, shape] of shapes) {
        if (Object.hasOwn(notRun, command)) continue;
        const args = argsFor(command);
        let answer: unknown;
        try {
          answer = invoke(command, args);
        } catch (e) {
          problems.push((e as Error).message);
          continue;
        }
        answers.set(command, answer);
        for (const p of shapeProblems(answer, shape)) {
          problems.push(`the backend's \`${command}\`: ${p}`);
        }
        const sample = await sampleAnswer(command, args);
        for (const p of kindDifferences(answer, sample, ["backend's answer", "sample's"])) {
          problems.push(`\`${command}\`: ${p}`);
        }
      }
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
    expect(problems).toEqual([]);

    // The fixture did its part: the records and lists it is there for were in the answers.
    const field = (command: string, key: string) =>
      (answers.get(command) as Record<string, unknown> | undefined)?.[key];
    const filled = (value: unknown) =>
      value !== null && value !== undefined && (!Array.isArray(value) || value.length > 0);
    const expectedFilled: [string, string][] = [
      ['find_candidates', 'keys'],
      ['find_candidates', 'firmware'],
      ['scan_game_folder', 'base'],
      ['scan_game_folder', 'update'],
      ['scan_game_folder', 'dlc'],
      ['scan_game_folder', 'others'],
      ['scan_game_folder', 'problems'],
      ['inspect_keys', 'titleKeysPath'],
      ['system_info', 'losslessDll'],
      ['system_info', 'locale'],
    ];
    expect(
      expectedFilled.filter(([c, k]) => !filled(field(c, k))).map(([c, k]) => `${c}.${k}`),
    ).toEqual([]);
    expect(answers.get('list_mods')).toHaveLength(1);
  }, 120_000);
});
