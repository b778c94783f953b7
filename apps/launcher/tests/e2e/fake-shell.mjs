// A stand-in for the desktop shell's injected global, driven by a test: the answer of each
// command (or {error} to refuse it), also one for a path the command is given, commands held until
// the test releases them (every call, or the calls for one path), the path the open dialog picks,
// and a record of every call with the page's clock and of the options each dialog opened with.
import assert from 'node:assert/strict';
import { newPage } from './browser.mjs';
import { storedSettings } from './stored-settings.mjs';

export { storedSettings };

// Runs inside the page, before its scripts; `config` comes as a serialised argument.
export function installFakeShell(config) {
  const calls = [];
  const handlers = new Map();
  const held = new Map();
  const picks = [];
  window.__QV_CONFIG__ = config;
  window.__QV_CALLS__ = calls;
  window.__QV_PICKS__ = picks;
  window.__QV_EMIT__ = (name, payload) => (handlers.get(name) ?? []).forEach((h) => h(payload));
  window.__QV_RELEASE__ = (command) => {
    for (const release of held.get(command) ?? []) release();
    held.delete(command);
  };
  window.__QUORVAN__ = {
    invoke: async (command, args) => {
      calls.push({
        command,
        args: JSON.parse(JSON.stringify(args ?? null)),
        at: performance.now(),
      });
      const current = window.__QV_CONFIG__;
      // A held entry is a command's name, or { command, path } for its calls for that path.
      const holds = (current.hold ?? []).some(
        (entry) => entry === command || (entry.command === command && entry.path === args?.path),
      );
      if (holds) {
        await new Promise((release) => held.set(command, [...(held.get(command) ?? []), release]));
      }
      const forPath = window.__QV_CONFIG__.byPath?.[command];
      const answer =
        forPath && args?.path in forPath
          ? forPath[args.path]
          : window.__QV_CONFIG__.answers[command];
      if (
        answer &&
        typeof answer === 'object' &&
        Object.keys(answer).length === 1 &&
        'error' in answer
      ) {
        throw answer.error;
      }
      return answer === undefined ? null : JSON.parse(JSON.stringify(answer));
    },
    listen: async (name, handler) => {
      handlers.set(name, [...(handlers.get(name) ?? []), handler]);
      return () =>
        handlers.set(
          name,
          (handlers.get(name) ?? []).filter((h) => h !== handler),
        );
    },
    pickPath: async (options) => {
      picks.push(JSON.parse(JSON.stringify(options ?? null)));
      return window.__QV_CONFIG__.pick ?? null;
    },
    openUrl: async () => null,
    window: {
      minimize: async () => null,
      toggleMaximize: async () => null,
      close: async () => null,
    },
  };
}

// Runs inside the page: changes later answers (the ones not named stay), those for a path, the held
// commands and the dialog's pick.
export function configureFakeShell(patch) {
  const config = window.__QV_CONFIG__;
  Object.assign(config.answers, patch.answers ?? {});
  for (const [command, answers] of Object.entries(patch.byPath ?? {})) {
    config.byPath = { ...config.byPath, [command]: { ...config.byPath?.[command], ...answers } };
  }
  if (patch.hold) config.hold = patch.hold;
  if ('pick' in patch) config.pick = patch.pick;
}

export const linuxSystem = {
  os: 'Debian GNU/Linux 12',
  cpu: 'AMD Ryzen 7 7700',
  cores: 16,
  ramGb: 32,
  gpus: [{ name: 'AMD Radeon RX 7800 XT', vendor: 'amd', vramMb: 16368, driver: null }],
  displays: [{ width: 1920, height: 1080, refreshHz: 144 }],
  losslessDll: null,
  nativeEngine: false,
  compatEngine: true,
  onlineEngine: false,
  locale: { language: 'en', country: 'GB' },
  dataDir: '/home/player/.local/share/quorvan',
};

// A tab whose page talks to the fake shell; `answers` maps command names to their answers.
export async function openWithShell(
  env,
  {
    settings,
    system = linuxSystem,
    answers = {},
    hold = [],
    pick = null,
    query = '',
    reducedMotion = false,
    watch = null,
    viewport,
  },
) {
  const tab = await newPage(env, {
    viewport,
    initScript: {
      fn: installFakeShell,
      arg: { answers: { get_settings: settings, system_info: system, ...answers }, hold, pick },
    },
  });
  if (reducedMotion) await tab.page.emulateMedia({ reducedMotion: 'reduce' });
  // A script of the test's own that watches the page from its start.
  if (watch) await tab.page.addInitScript(watch);
  await tab.page.goto(`${env.server.url}/${query}`);
  return {
    ...tab,
    calls: (command) =>
      tab.page.evaluate((c) => window.__QV_CALLS__.filter((x) => !c || x.command === c), command),
    emit: (name, payload) =>
      tab.page.evaluate(([n, p]) => window.__QV_EMIT__(n, p), [name, payload]),
    release: (command) => tab.page.evaluate((c) => window.__QV_RELEASE__(c), command),
    configure: (patch) => tab.page.evaluate(configureFakeShell, patch),
  };
}

// Runs `body(page, tab)` on a page whose fake shell holds the default settings, set up and with a
// valid driver name, changed by `changes` ({ "image.upscaler": "dlss" }); `options` go to
// openWithShell (save_settings answers null unless they say otherwise). The page must have
// broken no content security rule by the end.
export async function withSetUpShell(env, { changes = {}, answers = {}, ...options }, body) {
  const settings = storedSettings({ setupDone: true });
  settings.online.nickname = 'Alex_64';
  for (const [path, value] of Object.entries(changes)) {
    const keys = path.split('.');
    const last = keys.pop();
    keys.reduce((at, key) => at[key], settings)[last] = value;
  }
  const tab = await openWithShell(env, {
    ...options,
    settings,
    answers: { save_settings: null, ...answers },
  });
  try {
    await body(tab.page, tab);
    assert.deepEqual(tab.violations, []);
  } finally {
    await tab.close();
  }
}
