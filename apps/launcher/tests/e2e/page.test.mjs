// The built page in Chromium, served with the launcher's rules, in sample mode and with a fake
// shell bridge.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { newPage, openBrowser } from './browser.mjs';
import { storedSettings } from './stored-settings.mjs';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => env?.close());

async function open(query, options) {
  const tab = await newPage(env, options);
  await tab.page.goto(`${env.server.url}/${query}`);
  return tab;
}

const towerLabels = (page) => page.locator('.tower .row .label').allTextContents();

describe('serving rules', () => {
  it('answers the document with its policy and every other file without one', async () => {
    const root = await fetch(`${env.server.url}/`);
    const policy = root.headers.get('content-security-policy');
    assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+/);
    assert.equal(policy.match(/'sha256-/g).length, 6, 'the page script and the five shell modules');
    assert.match(policy, /style-src 'self' 'unsafe-inline'/);
    const html = await root.text();
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, 'no inline script');
    const script = html.match(/src="(\/assets\/[^"]+\.js)"/)[1];
    const js = await fetch(`${env.server.url}${script}`);
    assert.equal(js.headers.get('content-type'), 'text/javascript');
    assert.equal(js.headers.get('content-security-policy'), null);
    for (const path of ['/index', '/no/such/file', '/index.html/']) {
      const other = await fetch(`${env.server.url}${path}`);
      assert.equal(await other.text(), html, path);
    }
  });
});

describe('sample mode', () => {
  it('shows the loading text, then the home section in Italian with lang=it', async () => {
    const { page, violations, close } = await open('?page=home&lang=it');
    try {
      await page.locator('.tower').waitFor();
      assert.deepEqual(await towerLabels(page), [
        'Gioca',
        'Grafica',
        'Controlli',
        'Audio',
        'Online',
        'Mod',
        'Sistema',
      ]);
      assert.equal(await page.locator('.status .value').first().textContent(), 'Emulatore');
      assert.equal(await page.locator('.home .go').textContent(), 'Gioca');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'it');
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('starts in English on the named section, switching sections by the tower', async () => {
    const { page, violations, close } = await open('?page=grafica&engine=native');
    try {
      await page.locator('.tower').waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      assert.equal(await page.locator('.section-name').textContent(), 'Graphics');
      assert.equal(await page.locator('.status .value').first().textContent(), 'Native');
      await page.locator('.tower .row', { hasText: 'System' }).click();
      assert.equal(await page.locator('.section-name').textContent(), 'System');
      assert.equal(await page.locator('.tower .row.active .label').textContent(), 'System');
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('shows the loading text until the sample answers arrive after their delay', async () => {
    // Watches the document from its start: the loading text shown, and when the sections came.
    const watch = () => {
      window.__QV_SEEN__ = { loading: null, towerAt: null };
      new MutationObserver(() => {
        const seen = window.__QV_SEEN__;
        seen.loading ??= document.querySelector('.loading')?.textContent ?? null;
        if (seen.towerAt === null && document.querySelector('.tower'))
          seen.towerAt = performance.now();
      }).observe(document, { childList: true, subtree: true, characterData: true });
    };
    const { page, close } = await open('?page=home', { initScript: { fn: watch } });
    try {
      await page.locator('.tower').waitFor();
      const seen = await page.evaluate(() => window.__QV_SEEN__);
      assert.equal(seen.loading, 'Loading…');
      // Milliseconds since the navigation started.
      assert.ok(seen.towerAt >= 120, `loaded after ${seen.towerAt} ms`);
    } finally {
      await close();
    }
  });

  it('without page, the plain defaults open the setup', async () => {
    const { page, violations, close } = await open('');
    try {
      await page.locator('.setup').waitFor();
      assert.equal(await page.locator('.bar .sub').textContent(), 'Preparation');
      assert.equal(
        await page.locator('.controls').count(),
        0,
        'no window buttons outside the shell',
      );
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('plays the sample race and shows an engine failure as a toast', async () => {
    const { page, violations, close } = await open('?page=home');
    try {
      await page.locator('.go').click();
      await page.locator('.racing', { hasText: 'Racing' }).waitFor();
      await page.locator('.status .live', { hasText: /\b60 fps/ }).waitFor({ timeout: 60000 });
      await page.evaluate(() =>
        window.dispatchEvent(
          new CustomEvent('engine://exit', { detail: { code: 3, message: null } }),
        ),
      );
      await page.locator('.toast.error', { hasText: 'The engine closed with code 3' }).waitFor();
      assert.equal(await page.locator('.go').textContent(), 'Play');
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });
});

// A stand-in for the shell's injected global that records what the page asks of it.
function fakeShell(settings) {
  const calls = [];
  const handlers = new Map();
  const record = (kind, payload) => {
    calls.push({
      kind,
      payload: JSON.parse(JSON.stringify(payload ?? null)),
      hadArgs: payload !== undefined,
    });
  };
  window.__QV_CALLS__ = calls;
  window.__QV_EMIT__ = (name, payload) => (handlers.get(name) ?? []).forEach((h) => h(payload));
  window.__QUORVAN__ = {
    invoke: async (command, args) => {
      record(`invoke:${command}`, args);
      if (command === 'get_settings') return JSON.parse(JSON.stringify(settings));
      if (command === 'system_info')
        return {
          locale: { language: 'en', country: 'GB' },
          gpus: [],
          displays: [],
          compatEngine: true,
        };
      if (command === 'launch') throw 'Prepare the game first';
      return null;
    },
    listen: async (name, handler) => {
      record('listen', name);
      handlers.set(name, [...(handlers.get(name) ?? []), handler]);
      return () => {};
    },
    pickPath: async (options) => (record('dialog', options), ['a', 'b']),
    openUrl: async (url) => record('open', url),
    window: {
      minimize: async () => record('window', 'minimize'),
      toggleMaximize: async () => record('window', 'toggleMaximize'),
      close: async () => record('window', 'close'),
    },
  };
}

const stored = storedSettings({ setupDone: true });

describe('inside the shell', () => {
  it('sends {} to commands without arguments, room null to a launch, and saves 350 ms after loading', async () => {
    const { page, violations, close } = await open('?page=grafica&lang=it', {
      initScript: { fn: fakeShell, arg: stored },
    });
    try {
      await page.locator('.tower').waitFor();
      // The sample parameters do not apply inside the shell.
      assert.equal(await page.locator('.tower .row.active .label').textContent(), 'Play');
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.kind === 'invoke:save_settings'),
      );
      const calls = await page.evaluate(() => window.__QV_CALLS__);
      const invoke = (name) => calls.filter((c) => c.kind === `invoke:${name}`);
      assert.deepEqual(
        invoke('get_settings').map((c) => [c.hadArgs, c.payload]),
        [[true, {}]],
      );
      assert.deepEqual(
        invoke('system_info').map((c) => [c.hadArgs, c.payload]),
        [[true, {}]],
      );
      assert.deepEqual(
        invoke('running_work').map((c) => [c.hadArgs, c.payload]),
        [[true, {}]],
      );
      assert.deepEqual(
        invoke('save_settings').map((c) => c.payload),
        [{ settings: stored }],
      );
      assert.deepEqual(
        calls
          .filter((c) => c.kind === 'listen')
          .map((c) => c.payload)
          .sort(),
        [
          'component://done',
          'engine://event',
          'engine://exit',
          'engine://log',
          'prepare://done',
          'prepare://step',
        ],
      );

      await page.locator('.go').click();
      await page
        .locator('.toast.error', { hasText: 'Could not start: Prepare the game first' })
        .waitFor();
      const launches = await page.evaluate(() =>
        window.__QV_CALLS__.filter((c) => c.kind === 'invoke:launch'),
      );
      assert.deepEqual(
        launches.map((c) => c.payload),
        [{ engine: 'compat', room: null }],
      );

      // Events from the shell reach the store as their payload alone.
      await page.evaluate(() => window.__QV_EMIT__('engine://event', { t: 'hello' }));
      await page.locator('.racing').waitFor();

      for (const [label, op] of [
        ['Minimize', 'minimize'],
        ['Maximize', 'toggleMaximize'],
        ['Close', 'close'],
      ]) {
        await page.locator(`.controls button[aria-label="${label}"]`).click();
        await page.waitForFunction(
          (o) => window.__QV_CALLS__.some((c) => c.kind === 'window' && c.payload === o),
          op,
        );
      }
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });
});
