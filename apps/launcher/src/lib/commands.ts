// The commands of the backend as the page knows them: a module of its own, so that the bridge and
// the sample backend, which the bridge loads on demand, both read it without importing each other.

// Every backend command the page calls, with the keys of its arguments; the methods of the
// bridge's `backend` send exactly these. The backend's table must hold the same commands with the
// same keys: tests/backend/commands.test.ts compares this with the built backend.
export const COMMANDS = {
  get_settings: [],
  save_settings: ['settings'],
  read_log: ['which'],
  find_candidates: [],
  scan_game_folder: ['path'],
  inspect_keys: ['path'],
  inspect_firmware: ['path'],
  system_info: [],
  launch: ['engine', 'room'],
  stop_engine: [],
  running_work: [],
  forget_ended_work: ['number'],
  open_online_client: [],
  list_mods: [],
  set_mod_enabled: ['name', 'enabled'],
  mods_folder: [],
  open_folder: ['which'],
  prepare: ['engine'],
  cancel_prepare: [],
  components_status: [],
  install_component: ['name'],
  list_rooms: [],
  host_room: [],
  stop_room: [],
  room_status: [],
} as const satisfies Record<string, readonly string[]>;

// The backend's commands that the page never calls (for the developer driver only). The sample
// backend answers them too, so that it answers exactly the backend's commands.
export const BACKEND_ONLY = [] as const satisfies readonly string[];

export type CommandName = keyof typeof COMMANDS;
export type BackendCommandName = CommandName | (typeof BACKEND_ONLY)[number];
