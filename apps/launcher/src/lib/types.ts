// Records exchanged with the backend, in their JSON form.

export type Engine = 'native' | 'compat' | 'online';

export interface Settings {
  version: number;
  setupDone: boolean;
  engine: Engine;
  preset: string;
  paths: {
    gameFolder: string;
    base: string;
    update: string;
    dlc: string[];
    prodKeys: string;
    titleKeys: string;
    firmware: string;
  };
  display: { fullscreen: boolean; vsync: string; aspect: string; outputHeight: number };
  image: {
    compatScale: number;
    renderScale: number;
    upscaler: string;
    sharpness: number;
    antiAliasing: string;
    anisotropy: string;
    hdr: boolean;
    hdrPaperWhite: number;
    hdrPeak: number;
  };
  smoothness: {
    frameGen: string;
    multiplier: number;
    flowScale: number;
    hud: string;
    speedLimit: boolean;
  };
  advanced: {
    gpuAccuracy: string;
    asyncShaders: boolean;
    diskShaderCache: boolean;
    astcDecode: string;
    vramMode: string;
    cpuAccuracy: string;
  };
  audio: { volume: number; muteInBackground: boolean; output: string };
  controls: { rumble: boolean; motion: boolean; players: number; split60: boolean };
  online: {
    nickname: string;
    lobbyUrl: string;
    hostPort: number;
    maxPlayers: number;
    password: string;
    roomName: string;
    upnp: boolean;
  };
  system: { language: string; region: string };
  native: { dlss: boolean };
  ui: { language: string };
}

export interface SystemLocale {
  language?: string | null;
  country?: string | null;
}

export interface SystemInfo {
  os: string;
  cpu: string;
  cores: number;
  ramGb: number;
  gpus: { name: string; vendor: string; vramMb: number | null; driver: string | null }[];
  displays: { width: number; height: number; refreshHz: number }[];
  losslessDll: string | null;
  nativeEngine: boolean;
  compatEngine: boolean;
  onlineEngine: boolean;
  locale: SystemLocale | null;
  dataDir: string;
}

export interface CandidatePaths {
  gameFolders: string[];
  keys: string[];
  firmware: string[];
}

export interface GamePackage {
  path: string;
  fileName: string;
  container: 'nsp' | 'nsz';
  titleId: string;
  kind: 'base' | 'update' | 'dlc';
  version: number;
  displayVersion: string | null;
  solid: boolean;
  size: number;
  note: string | null;
}

export interface GameFolderScan {
  folder: string;
  base: GamePackage | null;
  update: GamePackage | null;
  dlc: GamePackage[];
  others: GamePackage[];
  problems: string[];
}

export interface KeysReport {
  path: string;
  ok: boolean;
  count: number;
  hasHeaderKey: boolean;
  maxMasterKeyRevision: number | null;
  missingRequired: string[];
  titleKeysPath: string | null;
  titleKeysCount: number | null;
}

export interface FirmwareReport {
  path: string;
  ok: boolean;
  ncaCount: number;
  versionHint: string | null;
  isZip: boolean;
}

export interface ComponentsStatus {
  nativeVersion: string;
  nativeEngine: string | null;
  nativeDownloadMb: number;
  nativeDownloadable: boolean;
  dlssInstalled: boolean;
  dlssVersion: string;
  dlssDownloadMb: number;
  dlssLicenseUrl: string;
  dlssBuildable: boolean;
  onlineVersion: string;
  onlineEngine: string | null;
  onlineDownloadMb: number;
  corvalisSignedIn: boolean;
}

export interface RoomTarget {
  address: string;
  port: number;
  password: string;
}

export interface LobbyRoom {
  id: string;
  name: string;
  description: string;
  owner: string;
  address: string;
  port: number;
  players: number;
  maxPlayers: number;
  hasPassword: boolean;
  game: string;
  gameVersion: string | null;
}

export interface HostedRoomInfo {
  address: string;
  port: number;
  upnp: string;
}

export interface RoomStatus {
  hosting: boolean;
  address: string | null;
  port: number | null;
}

export interface ModEntry {
  name: string;
  path: string;
  enabled: boolean;
  kinds: string[];
  size: number;
}

// Every backend command's answer, by the command's name as the page spells it: the one
// declaration of the answers' shapes. The bridge's `backend` returns these, the sample backend
// (mock.ts) must answer exactly these (svelte-check refuses a field it lacks or adds), and
// tests/backend/answers.test.ts reads this to hold the built backend's answers to it.
export interface CommandAnswers {
  get_settings: Settings;
  save_settings: null;
  read_log: string;
  find_candidates: CandidatePaths;
  scan_game_folder: GameFolderScan;
  inspect_keys: KeysReport;
  inspect_firmware: FirmwareReport;
  system_info: SystemInfo;
  launch: null;
  stop_engine: null;
  running_work: RunningWork;
  forget_ended_work: null;
  open_online_client: null;
  list_mods: ModEntry[];
  set_mod_enabled: null;
  mods_folder: string;
  open_folder: null;
  prepare: null;
  cancel_prepare: null;
  components_status: ComponentsStatus;
  install_component: null;
  list_rooms: LobbyRoom[];
  host_room: HostedRoomInfo;
  stop_room: null;
  room_status: RoomStatus;
}

export type StepState = 'pending' | 'running' | 'done' | 'skipped' | 'error';

export interface StepEvent {
  id: string;
  label: string;
  state: StepState;
  detail: string | null;
  progress: number | null;
}

export interface PrepareDone {
  ok: boolean;
  message?: string | null;
}

export interface ComponentDone {
  ok: boolean;
  name: string;
  message?: string | null;
}

// A preparation that runs, or the last one, ended: the engine it was started for, its number
// (which `forget_ended_work` takes), its steps so far, and its done event's payload once it ended.
export interface PreparationRun {
  engine: Engine;
  number: number;
  steps: StepEvent[];
  result: PrepareDone | null;
}

// A component installation that runs, or the last one, ended: the name it was started with, its
// number, its steps so far, and its done event's payload once it ended.
export interface InstallationRun {
  name: string;
  number: number;
  steps: StepEvent[];
  result: ComponentDone | null;
}

// What runs in the backend, for a page loaded meanwhile: whether an engine runs, and the
// preparation or the installation that runs (at most one of them), each step with its latest
// event, in the order in which the steps first came. Work that ended stays until a page has shown
// its end (`forget_ended_work`) or other work begins.
export interface RunningWork {
  engine: boolean;
  preparation: PreparationRun | null;
  installation: InstallationRun | null;
}

export interface EngineExit {
  code?: number | null;
  message?: string | null;
}

// Every event the backend sends, by name, with its payload.
export interface EventPayloads {
  'prepare://step': StepEvent;
  'prepare://done': PrepareDone;
  'component://done': ComponentDone;
  'engine://event': Record<string, unknown>;
  'engine://log': string;
  'engine://exit': EngineExit;
  'online://closed': null;
}

export type EventName = keyof EventPayloads;

export type DialogOptions = {
  directory?: boolean;
  title?: string;
  filters?: { name: string; extensions: string[] }[];
  defaultPath?: string;
};
