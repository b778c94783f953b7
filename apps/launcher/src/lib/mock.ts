// The sample backend: answers every command of the backend with sample data after 120 ms and
// plays sample events on the page's window, so the page runs in an ordinary browser. Its texts
// are English and never translated. The bridge loads it only outside the shell; the page's own
// modules read the sample's parameters from ./mock-params, so none of them pulls this one in.
import type { BackendCommandName } from './commands';
import { EVENTS } from './events';
import { mockParams, type MockParams } from './mock-params';
import { freshDefaults } from './presets';
import type {
  CommandAnswers,
  EventName,
  EventPayloads,
  GamePackage,
  Settings,
  StepEvent,
} from './types';

export { readMockParams, type MockParams } from './mock-params';

export const SAMPLE_DELAY_MS = 120;
const DATA_DIR = 'C:\\Users\\Player\\AppData\\Local\\Quorvan\\data';
const DLSS_LICENSE_URL = 'https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt';

export interface SampleState {
  settings: Settings;
  nativeFlag: boolean;
  dlssFlag: boolean;
  onlineFlag: boolean;
  localeLanguage: string;
  localeCountry: string;
}

export function sampleState(params: MockParams | null): SampleState {
  const settings = freshDefaults();
  const native = params?.engine === 'native';
  if (params) {
    settings.setupDone = params.page !== 'setup';
    settings.paths.dlc = ['D:\\Games\\Switch\\Mario Kart 8 Deluxe\\Booster Course Pass.nsp'];
    settings.online.nickname = 'Alex_64';
    if (native) {
      settings.engine = 'native';
      settings.native.dlss = true;
      settings.image.upscaler = 'dlss';
      settings.image.renderScale = 67;
      settings.smoothness.frameGen = 'dlss';
    }
  }
  const italian = params?.lang === 'it';
  return {
    settings,
    nativeFlag: native,
    dlssFlag: native,
    onlineFlag: params?.online === '1',
    localeLanguage: italian ? 'it' : 'en',
    localeCountry: italian ? 'IT' : 'GB',
  };
}

let state = sampleState(mockParams);

// For tests: start again from the given parameters.
export function resetSample(params: MockParams | null): void {
  state = sampleState(params);
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// The sample backend stands for the launcher on the other side of the bridge, so it names events
// by the declaration of them that the bridge uses (./events).
function emit<E extends EventName>(event: E, detail: EventPayloads[E]): void {
  window.dispatchEvent(new CustomEvent(event, { detail }));
}

function samplePackage(
  folder: string,
  kind: GamePackage['kind'],
  fileName: string,
  titleId: string,
  version: number,
  displayVersion: string | null,
  size: number,
  solid: boolean,
): GamePackage {
  return {
    path: `${folder}\\${fileName}`,
    fileName,
    container: fileName.endsWith('.nsz') ? 'nsz' : 'nsp',
    titleId,
    kind,
    version,
    displayVersion,
    solid,
    size,
    note: solid ? 'Solid compression: converted to NSP once' : null,
  };
}

function enginePath(kind: 'native' | 'online', version: string): string {
  return `${DATA_DIR}\\engines\\${kind}\\v${version}`;
}

const rooms = [
  {
    id: '1',
    name: 'Thursday Grand Prix',
    description: '150cc only, no blue shells',
    players: 5,
    hasPassword: false,
    gameVersion: '4.0.1',
    owner: 'Marta_R',
    address: '192.0.2.10',
  },
  {
    id: '2',
    name: 'Booster Course Pass tour',
    description: '',
    players: 2,
    hasPassword: true,
    gameVersion: '4.0.1',
    owner: 'NightDriver',
    address: '198.51.100.24',
  },
  {
    id: '3',
    name: 'Old version',
    description: 'Group still on 3.0.4',
    players: 3,
    hasPassword: false,
    gameVersion: '3.0.4',
    owner: 'Jonas',
    address: '203.0.113.7',
  },
].map((room) => ({ ...room, port: 24872, maxPlayers: 8, game: 'Mario Kart 8 Deluxe' }));

async function samplePreparation(): Promise<void> {
  const steps: [string, string][] = [
    ['keys', 'Copying the keys'],
    ['firmware', 'Installing the firmware'],
    ['base', 'Base game to NSP'],
    ['config', 'Configuring the engine'],
  ];
  for (const [id, label] of steps) {
    const step: StepEvent = { id, label, state: 'running', detail: null, progress: 0 };
    for (const progress of [0, 0.25, 0.5, 0.75, 1]) {
      emit(EVENTS.prepareStep, { ...step, progress });
      await wait(220);
    }
    emit(EVENTS.prepareStep, { ...step, state: 'done', progress: 1 });
  }
  emit(EVENTS.prepareDone, { ok: true });
}

async function sampleInstallation(name: string): Promise<void> {
  const [id, label] =
    name === 'native'
      ? ['native-engine', 'Native engine']
      : name === 'online'
        ? ['online-engine', 'Ryujinx Corvalis']
        : ['dlss', 'NVIDIA DLSS for this PC'];
  let progress = 0;
  for (let i = 0; i < 11; i++) {
    emit(EVENTS.prepareStep, {
      id,
      label,
      state: 'running',
      progress,
      detail: `Downloading: ${Math.round(progress * 100)}%`,
    });
    await wait(180);
    progress += 0.1;
  }
  emit(EVENTS.prepareStep, { id, label, state: 'done', detail: 'Ready', progress: 1 });
  if (name === 'native') state.nativeFlag = true;
  else if (name === 'online') state.onlineFlag = true;
  else state.dlssFlag = true;
  emit(EVENTS.componentDone, { ok: true, name });
}

async function sampleRace(): Promise<void> {
  emit(EVENTS.engineEvent, { t: 'hello', engine: 'quorvan-compat' });
  await wait(800);
  emit(EVENTS.engineEvent, { t: 'running', program_id: '0100152000022000' });
  for (let i = 0; i < 20; i++) {
    await wait(500);
    emit(EVENTS.engineEvent, {
      t: 'perf',
      fps: 59.9 + Math.random() * 0.1,
      frametime_ms: 16.6,
      speed: 100,
    });
  }
  emit(EVENTS.engineExit, { code: 0, message: null });
}

type Args = Record<string, unknown>;

// One answerer per command of the backend, each answering the page's shape of that command's
// answer (CommandAnswers in ./types).
type Answerers = { [C in BackendCommandName]: (args: Args) => CommandAnswers[C] };

// `Value` with every field that `Shape` does not have turned into `never`, at any depth: an answer
// assignable to it adds no field of its own. TypeScript checks the fields of an object literal
// that a function returns only against those it must have, so a field renamed in a sample answer
// would otherwise pass as an extra one beside an optional field of the same name.
type NoExtraFields<Shape, Value> = Value extends readonly (infer Element)[]
  ? Shape extends readonly (infer ShapeElement)[]
    ? NoExtraFields<ShapeElement, Element>[]
    : Shape
  : Value extends object
    ? Shape extends object
      ? { [K in keyof Value]: K extends keyof Shape ? NoExtraFields<Shape[K], Value[K]> : never }
      : Shape
    : Value;
type ExactAnswerers<T> = {
  [C in keyof T]: C extends BackendCommandName
    ? T[C] extends (args: Args) => infer A
      ? (args: Args) => NoExtraFields<CommandAnswers[C], A>
      : never
    : never;
};

// One answer per command of the backend, no more and no fewer (tests/backend/commands.test.ts
// compares them with the built backend's table), each of exactly the page's shape.
const answers = {
  get_settings: () => structuredClone(state.settings),
  save_settings: (args) => {
    state.settings = structuredClone(args.settings) as Settings;
    return null;
  },
  system_info: () => ({
    os: 'Windows 11 Pro 26300',
    cpu: 'Intel Core Ultra 7 265K',
    cores: 20,
    ramGb: 64,
    gpus: [
      { name: 'NVIDIA GeForce RTX 5070 Ti', vendor: 'nvidia', vramMb: 16303, driver: '621.01' },
    ],
    displays: [{ width: 2560, height: 1440, refreshHz: 240 }],
    losslessDll: 'C:\\Steam\\steamapps\\common\\Lossless Scaling\\Lossless.dll',
    nativeEngine: state.nativeFlag,
    compatEngine: true,
    onlineEngine: state.onlineFlag,
    locale: { language: state.localeLanguage, country: state.localeCountry },
    dataDir: DATA_DIR,
  }),
  find_candidates: () => ({
    gameFolders: ['D:\\Games\\Switch\\Mario Kart 8 Deluxe'],
    keys: ['D:\\Games\\Switch\\Keys\\prod.keys'],
    firmware: ['D:\\Games\\Switch\\Firmware.22.5.0'],
  }),
  scan_game_folder: (args) => {
    const folder = String(args.path);
    return {
      folder,
      base: samplePackage(
        folder,
        'base',
        'MK8D [0100152000022000][v0].nsz',
        '0100152000022000',
        0,
        '1.0.0',
        4907846869,
        true,
      ),
      update: samplePackage(
        folder,
        'update',
        'MK8D [0100152000022800][v1507328].nsz',
        '0100152000022800',
        1507328,
        '4.0.1',
        3770194474,
        false,
      ),
      dlc: [
        samplePackage(
          folder,
          'dlc',
          'MK8D Booster Course Pass [0100152000023001].nsp',
          '0100152000023001',
          65536,
          null,
          121034,
          false,
        ),
      ],
      others: [],
      problems: [],
    };
  },
  inspect_keys: (args) => {
    const path = String(args.path);
    return {
      path,
      ok: true,
      count: 212,
      hasHeaderKey: true,
      maxMasterKeyRevision: 20,
      missingRequired: [],
      titleKeysPath: path.replace('prod.keys', 'title.keys'),
      titleKeysCount: 4,
    };
  },
  inspect_firmware: (args) => ({
    path: String(args.path),
    ok: true,
    ncaCount: 248,
    versionHint: '22.5.0',
    isZip: false,
  }),
  prepare: () => {
    void samplePreparation();
    return null;
  },
  cancel_prepare: () => null,
  components_status: () => ({
    nativeVersion: '0.2.4',
    nativeEngine: state.nativeFlag ? enginePath('native', '0.2.4') : null,
    nativeDownloadMb: 213,
    nativeDownloadable: true,
    dlssInstalled: state.dlssFlag,
    dlssVersion: '310.9.16',
    dlssDownloadMb: 73,
    dlssLicenseUrl: DLSS_LICENSE_URL,
    dlssBuildable: true,
    onlineVersion: '1.10.6',
    onlineEngine: state.onlineFlag ? enginePath('online', '1.10.6') : null,
    onlineDownloadMb: 42,
    corvalisSignedIn: state.onlineFlag,
  }),
  install_component: (args) => {
    void sampleInstallation(String(args.name));
    return null;
  },
  open_online_client: () => null,
  launch: () => {
    void sampleRace();
    return null;
  },
  stop_engine: () => {
    emit(EVENTS.engineExit, { code: 0, message: null });
    return null;
  },
  // The sample's race, preparation and installation live in the page, so a page loaded again
  // starts without any, and no ended work is left to forget.
  running_work: () => ({ engine: false, preparation: null, installation: null }),
  forget_ended_work: () => null,
  list_rooms: () => structuredClone(rooms),
  host_room: () => ({
    address: '192.168.1.23',
    port: 24872,
    upnp: 'Port opened on the router (UPnP)',
  }),
  stop_room: () => null,
  room_status: () => ({ hosting: false, address: null, port: null }),
  list_mods: () => [
    {
      name: 'Kart HD textures',
      path: 'mods/Kart HD textures',
      enabled: true,
      kinds: ['romfs'],
      size: 812_000_000,
    },
    {
      name: 'Classic-style menus',
      path: 'mods/UI',
      enabled: false,
      kinds: ['romfs'],
      size: 24_000_000,
    },
  ],
  set_mod_enabled: () => null,
  mods_folder: () => `${DATA_DIR}\\compat\\load\\0100152000022000`,
  open_folder: () => null,
  read_log: () => '[ 0.000] Quorvan launcher started\n[ 0.120] Emulator engine found\n',
} satisfies Answerers;
const exactAnswers: ExactAnswerers<typeof answers> = answers;

// The commands the sample answers.
export const sampleCommands: readonly string[] = Object.keys(answers);

// Answers a command of the backend. It never fails: any other name answers no value (null, as
// the commands without an answer do) and changes nothing.
export async function mockBackend(
  command: string,
  args: Record<string, unknown> = {},
): Promise<unknown> {
  await wait(SAMPLE_DELAY_MS);
  if (!Object.hasOwn(answers, command)) return null;
  return exactAnswers[command as BackendCommandName](args);
}
