// The page's only door to the launcher. Inside the desktop shell every facility goes through the
// shell's interface modules, each loaded on first use; outside it, commands go to the sample
// backend, loaded on first use too, and events arrive as window custom events.
import type { CommandName } from './commands';
import { SHELL_GLOBAL } from './shell/global';
import type {
  CommandAnswers,
  DialogOptions,
  Engine,
  EventName,
  EventPayloads,
  RoomTarget,
  Settings,
} from './types';

// Fixed once, when this module is first evaluated.
export const isDesktopShell: boolean =
  typeof window !== 'undefined' &&
  (window as unknown as Record<string, unknown>)[SHELL_GLOBAL] != null;

type Args = Record<string, unknown>;

export { BACKEND_ONLY, COMMANDS } from './commands';
export { EVENTS } from './events';
export type { BackendCommandName, CommandName } from './commands';

function once<T>(load: () => Promise<T>): () => Promise<T> {
  let loaded: Promise<T> | undefined;
  return () => (loaded ??= load());
}

const shellCore = once(() => import('./shell/core'));
const shellEvent = once(() => import('./shell/event'));
const shellDialog = once(() => import('./shell/dialog'));
const shellOpener = once(() => import('./shell/opener'));
const shellWindow = once(() => import('./shell/window'));
// The sample backend is loaded only outside the shell, as a module of its own: the launcher's
// embedded page leaves it out (vite.config.ts), and a command waits for it on its first call.
const sampleBackend = once(() => import('./mock'));

// Resolves with the command's answer, of its shape in `CommandAnswers` (./types); rejects with
// the backend's error text, unchanged.
export async function invokeCommand<C extends CommandName>(
  command: C,
  args: Args = {},
): Promise<CommandAnswers[C]> {
  if (isDesktopShell) return (await shellCore()).invoke<CommandAnswers[C]>(command, args);
  return (await sampleBackend()).mockBackend(command, args) as Promise<CommandAnswers[C]>;
}

// Resolves to the function that ends the subscription once it is registered.
export async function listenEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<() => void> {
  if (isDesktopShell) return (await shellEvent()).listen<EventPayloads[E]>(event, handler);
  const listener = (e: Event) => handler((e as CustomEvent<EventPayloads[E]>).detail);
  window.addEventListener(event, listener);
  return () => window.removeEventListener(event, listener);
}

// Ends a page's subscriptions together, also those still being registered when it is called.
export function endAll(subscriptions: Promise<() => void>[]): () => void {
  return () => {
    for (const subscription of subscriptions) void subscription.then((end) => end());
  };
}

export async function pickPath(options: DialogOptions): Promise<string | null> {
  if (!isDesktopShell) return null;
  return (await shellDialog()).open(options);
}

export async function openExternal(url: string): Promise<void> {
  if (!isDesktopShell) {
    window.open(url, '_blank', 'noopener');
    return;
  }
  await (await shellOpener()).openUrl(url);
}

// The title bar's window buttons; only inside the shell.
export const windowOps = {
  async minimize() {
    if (isDesktopShell) await (await shellWindow()).currentWindow().minimize();
  },
  async toggleMaximize() {
    if (isDesktopShell) await (await shellWindow()).currentWindow().toggleMaximize();
  },
  async close() {
    if (isDesktopShell) await (await shellWindow()).currentWindow().close();
  },
};

// One method per command of `COMMANDS`; each returns the command's promise unchanged, its answer
// typed by `CommandAnswers`.
export const backend = {
  getSettings: () => invokeCommand('get_settings'),
  saveSettings: (settings: Settings) => invokeCommand('save_settings', { settings }),
  systemInfo: () => invokeCommand('system_info'),
  findCandidates: () => invokeCommand('find_candidates'),
  scanGameFolder: (path: string) => invokeCommand('scan_game_folder', { path }),
  inspectKeys: (path: string) => invokeCommand('inspect_keys', { path }),
  inspectFirmware: (path: string) => invokeCommand('inspect_firmware', { path }),
  prepare: (engine: Engine) => invokeCommand('prepare', { engine }),
  cancelPrepare: () => invokeCommand('cancel_prepare'),
  componentsStatus: () => invokeCommand('components_status'),
  installComponent: (name: string) => invokeCommand('install_component', { name }),
  openOnlineClient: () => invokeCommand('open_online_client'),
  launch: (engine: Engine, room?: RoomTarget | null) =>
    invokeCommand('launch', { engine, room: room ?? null }),
  stopEngine: () => invokeCommand('stop_engine'),
  runningWork: () => invokeCommand('running_work'),
  forgetEndedWork: (number: number) => invokeCommand('forget_ended_work', { number }),
  listRooms: () => invokeCommand('list_rooms'),
  hostRoom: () => invokeCommand('host_room'),
  stopRoom: () => invokeCommand('stop_room'),
  roomStatus: () => invokeCommand('room_status'),
  listMods: () => invokeCommand('list_mods'),
  setModEnabled: (name: string, enabled: boolean) =>
    invokeCommand('set_mod_enabled', { name, enabled }),
  modsFolder: () => invokeCommand('mods_folder'),
  openFolder: (which: 'mods' | 'logs' | 'data') => invokeCommand('open_folder', { which }),
  readLog: (which: 'engine' | 'launcher' = 'launcher') => invokeCommand('read_log', { which }),
};
