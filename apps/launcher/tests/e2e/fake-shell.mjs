// A stand-in for the desktop shell's injected object, run in the page before its scripts: it
// records every command, answers from a table, fails the commands given with their texts, holds
// the commands given until the test settles them, and delivers events that the test emits.
//
//   initScript: { fn: installFakeShell, arg: { answers, failures, held } }
// In the page: window.__QV_CALLS__ (every [command, args]), window.__QV_EMIT__(event, payload),
// window.__QV_SETTLE__(command, error?) settles the oldest held call of that command.
export function installFakeShell({ answers = {}, failures = {}, held = [] }) {
  const listeners = new Map();
  const waiting = [];
  window.__QV_CALLS__ = [];
  window.__QV_OPENED__ = [];
  window.__QV_EMIT__ = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  window.__QV_SETTLE__ = (command, error) => {
    const at = waiting.findIndex((w) => w.command === command);
    if (at < 0) return false;
    const [call] = waiting.splice(at, 1);
    if (error) call.reject(error);
    else call.resolve(answers[command] ?? null);
    return true;
  };
  window.__QV_HELD__ = () => waiting.map((w) => w.command);
  const later = (fn) => new Promise((resolve) => setTimeout(resolve, 20)).then(fn);
  window.__QUORVAN__ = {
    invoke(command, args) {
      window.__QV_CALLS__.push([command, structuredClone(args)]);
      if (held.includes(command)) {
        return new Promise((resolve, reject) => waiting.push({ command, resolve, reject }));
      }
      return later(() => {
        if (Object.hasOwn(failures, command)) throw failures[command];
        return structuredClone(answers[command] ?? null);
      });
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
    pickPath: async () => null,
    openUrl: async (url) => {
      window.__QV_OPENED__.push(url);
      return null;
    },
    window: { minimize: async () => null, toggleMaximize: async () => null, close: async () => null },
  };
}

// The machine facts of the fake shell: one RTX card, no Lossless Scaling.
export const sampleFacts = {
  os: 'Debian GNU/Linux 13', cpu: 'AMD Ryzen 7 7700', cores: 16, ramGb: 32,
  gpus: [{ name: 'NVIDIA GeForce RTX 3080', vendor: 'nvidia', vramMb: 10240, driver: '580.1' }],
  displays: [{ width: 1920, height: 1080, refreshHz: 60 }], losslessDll: null,
  nativeEngine: true, compatEngine: true, onlineEngine: false,
  locale: { language: 'en', country: 'GB' }, dataDir: '/home/player/.local/share/quorvan',
};
