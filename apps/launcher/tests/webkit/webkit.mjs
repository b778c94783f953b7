// WebKitGTK, the engine of the launcher's window, driven through WebDriver: a display of its own
// (Xvfb), WebKitWebDriver on a free port driving MiniBrowser, and the built page served on
// 127.0.0.1 with its sample backend, or with the end-to-end tests' fake shell in its place (the
// `shell` of `open`). Everything started here ends with `close()`, and also when the test process
// ends in any other way.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Builder, By, Key } from 'selenium-webdriver';
import { distFolder } from '../e2e/browser.mjs';
import { configureFakeShell, installFakeShell, linuxSystem } from '../e2e/fake-shell.mjs';
import { startServer } from '../e2e/server.mjs';

const MINIBROWSER =
  process.env.QV_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const START_TIMEOUT_MS = 20000;
const STOP_TIMEOUT_MS = 5000;

// Key names as the page sees them, for `press`.
const KEYS = {
  ArrowUp: Key.ARROW_UP,
  ArrowDown: Key.ARROW_DOWN,
  ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT,
  Enter: Key.ENTER,
  Escape: Key.ESCAPE,
  Tab: Key.TAB,
  PageUp: Key.PAGE_UP,
  PageDown: Key.PAGE_DOWN,
  Space: Key.SPACE,
  Control: Key.CONTROL,
  Shift: Key.SHIFT,
};

// Every child started here, each the leader of its own process group (MiniBrowser and its web
// processes belong to the driver's group).
const children = new Set();

function killGroups(signal) {
  for (const child of children) {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // already gone
    }
  }
}

process.on('exit', () => killGroups('SIGKILL'));
for (const [signal, code] of [
  ['SIGINT', 130],
  ['SIGTERM', 143],
  ['SIGHUP', 129],
]) {
  process.once(signal, () => {
    killGroups('SIGKILL');
    process.exit(code);
  });
}

function startChild(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  children.add(child);
  child.stderrTail = '';
  child.stderr?.on('data', (chunk) => (child.stderrTail = (child.stderrTail + chunk).slice(-2000)));
  child.ended = new Promise((done) =>
    child.once('exit', (code, signal) => {
      children.delete(child);
      done(signal ?? code);
    }),
  );
  return child;
}

async function stopChild(child) {
  if (!children.has(child)) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    return;
  }
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }, STOP_TIMEOUT_MS);
  await child.ended;
  clearTimeout(timer);
}

// Resolves with `promise`, or rejects when `child` ends first or the time is up.
function beforeExit(child, promise, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`${what}: no answer in ${START_TIMEOUT_MS} ms`)),
      START_TIMEOUT_MS,
    );
    child.ended.then((how) =>
      reject(new Error(`${what} ended (${how}) while starting: ${child.stderrTail}`)),
    );
    promise.then(resolve, reject).finally(() => clearTimeout(timer));
  });
}

// Xvfb picks a free display itself and writes its number on descriptor 3.
async function startDisplay() {
  const xvfb = startChild(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
    {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    },
  );
  const number = new Promise((resolve) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
  });
  return { xvfb, display: `:${await beforeExit(xvfb, number, 'Xvfb')}` };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Resolves once `url` answers; gives up when `child`, which is to answer it, has ended.
async function answers(url, child) {
  let ended = false;
  child.ended.then(() => (ended = true));
  while (!ended) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((next) => setTimeout(next, 50));
  }
}

// A fontconfig set-up that knows only the fonts in `folders`, for a browser that stands for a
// machine with only those fonts installed.
function fontConfig(home, folders) {
  const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  const file = join(home, 'fonts.conf');
  writeFileSync(
    file,
    [
      '<?xml version="1.0"?>',
      '<fontconfig>',
      ...folders.map((folder) => `  <dir>${escape(folder)}</dir>`),
      `  <cachedir>${escape(join(home, 'fontconfig'))}</cachedir>`,
      '</fontconfig>',
      '',
    ].join('\n'),
  );
  return { FONTCONFIG_FILE: file };
}

// The port is free when it is probed, but another program (a test server of a file running
// beside this one) may take it before the driver listens on it: then another port is tried.
const DRIVER_ATTEMPTS = 3;

async function startDriver(display, home, fontFolders) {
  const env = {
    ...process.env,
    ...(fontFolders ? fontConfig(home, fontFolders) : {}),
    DISPLAY: display,
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    HOME: home,
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    // Xvfb has no GPU: Mesa's software GL faults in WebKit's Skia GPU worker, which ends the
    // page's web process. Skia's CPU drawing is what a machine without a GPU gets anyway.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1',
  };
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = startChild('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const url = `http://127.0.0.1:${port}`;
    try {
      await beforeExit(driver, answers(`${url}/status`, driver), 'WebKitWebDriver');
      return { driver, url };
    } catch (error) {
      await stopChild(driver);
      if (attempt >= DRIVER_ATTEMPTS || !driver.stderrTail.includes('Unable to listen'))
        throw error;
    }
  }
}

// Starts everything and opens one browser session, shared by the tests of a file. With
// `fontFolders`, the browser sees only the fonts in those folders besides the page's own.
export async function startWebKit({ fontFolders } = {}) {
  if (!existsSync(join(distFolder, 'index.html'))) {
    throw new Error(`no built page in ${distFolder}: run npm run build first`);
  }
  const home = mkdtempSync(join(tmpdir(), 'qv-webkit-'));
  let xvfb;
  let driverProcess;
  let server;
  let session;
  // The fake shell's script for the documents opened next, or null for the sample backend.
  const shell = { script: null };
  const close = async () => {
    await session?.quit().catch(() => {});
    await server?.close();
    if (driverProcess) await stopChild(driverProcess);
    if (xvfb) await stopChild(xvfb);
    rmSync(home, { recursive: true, force: true });
  };
  try {
    const shown = await startDisplay();
    xvfb = shown.xvfb;
    const started = await startDriver(shown.display, home, fontFolders);
    driverProcess = started.driver;
    server = await startServer(distFolder, 0, { headScript: () => shell.script });
    session = await new Builder()
      .usingServer(started.url)
      .withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
      })
      .build();
  } catch (error) {
    await close();
    throw error;
  }
  return new WebKitPage(session, server.url, close, shell, driverProcess.pid);
}

// The fake shell with its answers, as a script that installs it when it runs.
function fakeShellScript({
  settings,
  system = linuxSystem,
  answers = {},
  byPath = {},
  hold = [],
  pick = null,
}) {
  const config = {
    answers: { get_settings: settings, system_info: system, ...answers },
    byPath,
    hold,
    pick,
  };
  return `(${installFakeShell})(${JSON.stringify(config)});\n`;
}

// WebKitWebDriver's words when the page's web process has ended (a crash, or a hang it gave up on):
// the command under way has a result it cannot read, and the next one finds the session deleted
// (those after it find no session, with no words).
const PAGE_LOST = /page crash or hang/i;
const RESULT_LOST = /Could not parse script result/i;

// A script as a failure names it: its first line, cut short.
const scriptName = (fn) => {
  const text = String(fn).split('\n')[0];
  return text.length > 80 ? `${text.slice(0, 80)}…` : text;
};

class WebKitPage {
  constructor(driver, base, close, shell, processGroup) {
    this.driver = driver;
    this.base = base;
    this.close = close;
    this.shell = shell;
    // The process group of WebKitWebDriver, MiniBrowser and the page's web processes.
    this.processGroup = processGroup;
    // The step during which the page's web process ended, once it has.
    this.lostDuring = null;
  }

  // Runs `fn` in the page with `args` and returns its result.
  run(fn, ...args) {
    return this.script(`the script ${scriptName(fn)}`, fn, args);
  }

  script(step, fn, args) {
    return this.step(step, () =>
      this.driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args),
    );
  }

  // Does `action`, one step of a test. When the page's web process ends meanwhile, or has ended
  // before, the failure says so and names the step it ended in, rather than leaving WebKitWebDriver's
  // words to be read.
  async step(step, action) {
    try {
      return await action();
    } catch (error) {
      if (this.lostDuring === null && (await this.pageLost(error))) this.lostDuring = step;
      if (this.lostDuring === null) throw error;
      const when = this.lostDuring === step ? step : `${this.lostDuring}, before ${step}`;
      throw new Error(`the page's web process ended (crash or hang) during ${when}`, {
        cause: error,
      });
    }
  }

  // Whether `error` comes of the page's web process having ended. A result that could not be read
  // may also be a script's own: the session, asked once more, tells.
  async pageLost(error) {
    const text = String(error?.message ?? error);
    if (PAGE_LOST.test(text)) return true;
    if (!RESULT_LOST.test(text)) return false;
    try {
      await this.driver.executeScript('return true');
      return false;
    } catch (probe) {
      return PAGE_LOST.test(String(probe?.message ?? probe));
    }
  }

  // Waits until `fn` (run in the page with `args`) returns a truthy value, and returns it.
  async waitFor(fn, args = [], { timeout = 60000, message } = {}) {
    const deadline = Date.now() + timeout;
    const step = message ?? `waiting for ${scriptName(fn)}`;
    for (;;) {
      const value = await this.script(step, fn, args);
      if (value) return value;
      if (Date.now() > deadline) {
        throw new Error(`${message ?? `waiting for ${fn}`}: not reached in ${timeout} ms`);
      }
      await new Promise((next) => setTimeout(next, 25));
    }
  }

  // Opens `query` on the test server with the viewport (the page's inner size) given, and waits
  // for the page to finish loading. Errors thrown by the page's scripts from then on are kept for
  // `errors()`. With `shell`, the page talks to the fake shell of the end-to-end tests instead of
  // the sample backend: `settings` and `system` answer the start-up, `answers`, `byPath`, `hold` and
  // `pick` are the fake shell's (tests/e2e/fake-shell.mjs); `calls`, `picks`, `emit`, `release` and
  // `configure` then drive it.
  async open(query, { width = 1280, height = 800, shell } = {}) {
    this.shell.script = shell ? fakeShellScript(shell) : null;
    await this.step(`the opening of ${query || 'the page'}`, () =>
      this.driver.get(`${this.base}/${query}`),
    );
    await this.resize(width, height);
    await this.waitFor(
      () => document.querySelector('.shell') && !document.querySelector('.shell > .loading'),
      [],
      { message: 'the page to load' },
    );
    await this.run(() => {
      window.__QV_ERRORS__ = [];
      window.addEventListener('error', (e) => window.__QV_ERRORS__.push(String(e.message)));
      window.addEventListener('unhandledrejection', (e) =>
        window.__QV_ERRORS__.push(String(e.reason)),
      );
    });
  }

  // Sets the window so that its viewport has the size asked for (MiniBrowser's own bars take a
  // part of the window).
  async resize(width, height) {
    const window = this.driver.manage().window();
    for (let attempt = 0; attempt < 3; attempt++) {
      const [innerWidth, innerHeight] = await this.run(() => [
        window.innerWidth,
        window.innerHeight,
      ]);
      if (innerWidth === width && innerHeight === height) return;
      const rect = await window.getRect();
      await window.setRect({
        width: rect.width + width - innerWidth,
        height: rect.height + height - innerHeight,
      });
      await this.waitFor(
        (w, h) => window.innerWidth === w && window.innerHeight === h,
        [width, height],
        { timeout: 2000 },
      ).catch(() => {});
    }
    const inner = await this.run(() => [window.innerWidth, window.innerHeight]);
    throw new Error(`viewport ${inner.join('×')} instead of ${width}×${height}`);
  }

  errors() {
    return this.run(() => window.__QV_ERRORS__ ?? []);
  }

  // The fake shell's record of the commands the page sent (of `command` only, when given).
  calls(command) {
    return this.run((c) => window.__QV_CALLS__.filter((x) => !c || x.command === c), command);
  }

  // The options of each file chooser the page opened, in order.
  picks() {
    return this.run(() => window.__QV_PICKS__);
  }

  emit(name, payload) {
    return this.run((n, p) => window.__QV_EMIT__(n, p), name, payload);
  }

  // Lets the held calls of `command` answer, with the answer configured now.
  release(command) {
    return this.run((c) => window.__QV_RELEASE__(c), command);
  }

  configure(patch) {
    return this.run(configureFakeShell, patch);
  }

  // Presses the keys one after the other; a key given as a list is a chord ('Control', 'Tab').
  async press(...keys) {
    const actions = this.driver.actions();
    for (const key of keys) {
      const chord = (Array.isArray(key) ? key : [key]).map((name) => KEYS[name] ?? name);
      for (const part of chord) actions.keyDown(part);
      for (const part of chord.reverse()) actions.keyUp(part);
    }
    await this.step(`the keys ${keys.flat().join(' ')}`, () => actions.perform());
  }

  find(selector) {
    return this.driver.findElement(By.css(selector));
  }

  click(selector) {
    return this.step(`a click on ${selector}`, async () => (await this.find(selector)).click());
  }

  // Waits until the fonts are in and two display frames have passed, so what the page's last
  // change shows has been drawn.
  settled() {
    return this.run(() =>
      document.fonts.ready.then(
        () =>
          new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(() => done(true))),
          ),
      ),
    );
  }

  // A PNG of the viewport, once what the page shows has been drawn.
  async screenshot() {
    await this.settled();
    const png = await this.step('a screenshot', () => this.driver.takeScreenshot());
    return Buffer.from(png, 'base64');
  }
}
