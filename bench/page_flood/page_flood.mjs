// The page under a flood of engine output, against a bare page, in headless Chromium.
//
//   bash bench/page_flood/run.sh [LINES...]         builds the page, then runs this (default 5000 20000)
//   node bench/page_flood/page_flood.mjs DIST [LINES...]   on a page already built into DIST
//
// For each line count, on fresh pages of the same browser:
//   page:  the built page with its sample backend (`?page=home`, the Play page with the race's
//          figures, and `?page=sistema`, the System page with the engine log box), its real store
//          listening to the engine events as the page does outside the launcher;
//   bare:  a blank page whose listeners do the least the page must: keep the newest 800 lines in
//          a plain array and the latest figures in plain variables.
// Both receive the same events the same way: the stand-in engine's flood (plain lines of 40 to
// 200 bytes, every fifth one a "perf" event), each event its own task, as the launcher's shell
// delivers them, its payload parsed from JSON text and dispatched as a window event, the sample
// backend's path. Each measurement is the main thread's busy time (CDP Performance.getMetrics,
// TaskDuration) from the first event until the page has been quiet for a while after the last,
// so layout and painting count too. Prints the CPU time per event of both, best of
// QV_BENCH_RUNS runs (default 3), and their ratio. Exits with 1 when the page did not end up
// showing the flood's last line and figures.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const launcher = join(here, '../../apps/launcher');
const { startServer } = await import(join(launcher, 'tests/e2e/server.mjs'));
const { launchChromium } = await import(join(launcher, 'tests/e2e/browser.mjs'));

const [distArg, ...countArgs] = process.argv.slice(2);
if (!distArg) {
  console.error('usage: node bench/page_flood/page_flood.mjs DIST [LINES...]');
  process.exit(2);
}
const dist = resolve(distArg);
const counts = countArgs.length > 0 ? countArgs.map(Number) : [5000, 20000];
const runs = Number(process.env.QV_BENCH_RUNS ?? 3);
const WARM_UP_LINES = 2000;
const QUIET_MS = 500;

// The events of a flood of `count` lines, as the launcher's shell hands them to the page: the
// event's name and its payload as JSON text.
function floodEvents(count, start) {
  const events = [];
  for (let i = start; i < start + count; i++) {
    if (i % 5 === 4) {
      events.push(['engine://event', JSON.stringify({ t: 'perf', fps: 59.9, frametime_ms: 16.7, speed: 100, n: i })]);
    } else {
      const head = `line ${i} `;
      const length = 40 + ((i * 37) % 161);
      events.push(['engine://log', JSON.stringify(head + 'x'.repeat(Math.max(0, length - head.length)))]);
    }
  }
  return events;
}

// In the page: delivers each event as its own task (a message to itself), parsed from its text
// and dispatched on the window; resolves once the last one has run and the page has been quiet
// for `quietMs` after two more display frames.
function deliver([events, quietMs]) {
  return new Promise((done) => {
    const channel = new MessageChannel();
    let next = 0;
    channel.port1.onmessage = () => {
      const [name, text] = events[next++];
      window.dispatchEvent(new CustomEvent(name, { detail: JSON.parse(text) }));
      if (next === events.length) {
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, quietMs)));
      }
    };
    for (let i = 0; i < events.length; i++) channel.port2.postMessage(null);
  });
}

// The bare page's listeners.
function installBare() {
  const kept = [];
  const figures = { fps: null, frametimeMs: null, speed: null };
  window.addEventListener('engine://log', (e) => {
    kept.push(String(e.detail));
    if (kept.length > 800) kept.splice(0, kept.length - 800);
  });
  window.addEventListener('engine://event', (e) => {
    const event = e.detail;
    if (event?.t !== 'perf') return;
    figures.fps = event.fps;
    figures.frametimeMs = event.frametime_ms;
    figures.speed = event.speed;
  });
  window.__bare = { kept, figures };
}

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Opens a fresh page of the given kind, warms it up with a small flood, then measures one of
// `count` lines. Returns the busy seconds and what the page shows afterwards.
async function measure(browser, server, kind, count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    if (kind === 'bare') {
      await page.setContent('<!doctype html><title>bare</title><p>bare</p>');
      await page.evaluate(installBare);
    } else {
      await page.goto(`${server.url}/?page=${kind}&lang=en`);
      await page.locator(kind === 'home' ? '.home .go' : '.system .engine-log').waitFor();
      // The store listens once start-up has finished; the race's figures show once it runs.
      await page.waitForFunction(() => document.querySelector('.tower') !== null);
      await page.waitForTimeout(300);
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('engine://event', { detail: { t: 'hello' } })));
    }
    await page.evaluate(deliver, [floodEvents(WARM_UP_LINES, 0), 100]);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    const events = floodEvents(count, WARM_UP_LINES);
    const before = await taskSeconds(cdp);
    await page.evaluate(deliver, [events, QUIET_MS]);
    const after = await taskSeconds(cdp);
    const lastLine = JSON.parse(events.findLast(([name]) => name === 'engine://log')[1]);
    const shown = await page.evaluate(
      ([kind, lastLine]) => {
        if (kind === 'bare') return window.__bare.kept.at(-1) === lastLine && window.__bare.kept.length === 800;
        if (kind === 'home') return /60/.test(document.querySelector('.fps-value')?.textContent ?? '');
        return (document.querySelector('.engine-log')?.textContent ?? '').endsWith(lastLine);
      },
      [kind, lastLine],
    );
    if (errors.length > 0) throw new Error(`${kind}: page errors: ${errors.join('; ')}`);
    return { seconds: after - before, shown };
  } finally {
    await context.close();
  }
}

const server = await startServer(dist);
const browser = await launchChromium();

let faults = 0;
try {
  console.log(`page flood: CPU time of the page's main thread per engine event, best of ${runs} runs`);
  console.log('lines   page        page ms/event  bare ms/event  ratio');
  for (const count of counts) {
    const best = {};
    for (let run = 0; run < runs; run++) {
      // Alternated, so a slow moment of the machine does not fall on one side only.
      for (const kind of ['bare', 'home', 'sistema']) {
        const { seconds, shown } = await measure(browser, server, kind, count);
        if (!shown) {
          console.error(`${kind} at ${count} lines: the page does not show the flood's end`);
          faults++;
        }
        best[kind] = Math.min(best[kind] ?? Infinity, seconds);
      }
    }
    const bare = (best.bare * 1000) / count;
    for (const kind of ['home', 'sistema']) {
      const page = (best[kind] * 1000) / count;
      console.log(
        `${String(count).padEnd(7)} ${kind.padEnd(11)} ${page.toFixed(4).padStart(13)}  ${bare.toFixed(4).padStart(13)}  ${(page / bare).toFixed(2).padStart(5)}`,
      );
    }
  }
} finally {
  await browser.close();
  await server.close();
}
process.exit(faults > 0 ? 1 : 0);
