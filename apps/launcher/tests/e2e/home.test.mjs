// The Play page in Chromium: the start lights and the launch, the race's live figures, the
// pickers and the availability of each engine.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { newPage, openBrowser } from './browser.mjs';
import { linuxSystem, openWithShell, storedSettings } from './fake-shell.mjs';

const shots = process.env.QV_SHOTS ?? join(import.meta.dirname, '../../../../build/shots');
mkdirSync(shots, { recursive: true });

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => env?.close());

const text = (page, selector) => page.locator(selector).first().textContent();

// Counts every lamp ever seen lit and keeps the time of the first click on the start button.
function watchLamps() {
  window.__QV_LAMPS__ = { maxLit: 0, clickedAt: null };
  // Started before the page's own script, so nothing is missed.
  document.addEventListener(
    'click',
    (e) => {
      if (e.target.closest?.('.go')) window.__QV_LAMPS__.clickedAt ??= performance.now();
    },
    true,
  );
  new MutationObserver(() => {
    const lit = document.querySelectorAll('.lamp.lit').length;
    window.__QV_LAMPS__.maxLit = Math.max(window.__QV_LAMPS__.maxLit, lit);
  }).observe(document, { subtree: true, attributes: true, childList: true });
}

// The boxes of the two panels and of the tower's Engine and Game lines, to the pixel.
function placeOfParts() {
  return [...document.querySelectorAll('.panels > .panel, .tower .status .line:not(.live)')].map(
    (element) => {
      const { left, top, width, height } = element.getBoundingClientRect();
      return [left, top, width, height].map(Math.round);
    },
  );
}

async function openHome(options) {
  return openWithShell(env, {
    settings: storedSettings({ setupDone: true }),
    watch: watchLamps,
    ...options,
  });
}

describe('Play page with the sample backend', () => {
  it('shows the game and the current setup, races with live figures and quits', async () => {
    const { page, violations, close } = await newPage(env);
    try {
      await page.goto(`${env.server.url}/?page=home`);
      await page.locator('.home .go').waitFor();
      assert.deepEqual(await page.locator('.chips li').allTextContents(), [
        'Update 4.0.1',
        'Booster Course Pass',
        'Emulator engine',
      ]);
      assert.deepEqual(await page.locator('.setup dd').allTextContents(), [
        '1.5x (1620p)',
        'AMD FSR 1',
        'SMAA',
        'Off',
        'Full screen',
      ]);
      assert.equal(
        await text(page, '.preset-note'),
        'Sharp and steady at 60 fps on almost any recent graphics card.',
      );
      await page.screenshot({ path: join(shots, 'home-ready.png') });
      const ready = await page.evaluate(placeOfParts);

      // The button's label during the lights, seen by the page itself: the lights may be over by the
      // time the test could read it.
      await page.evaluate(() => {
        window.__QV_LABELS__ = [];
        new MutationObserver(() => {
          const label = document.querySelector('.go')?.textContent.trim();
          if (label && label !== window.__QV_LABELS__.at(-1)) window.__QV_LABELS__.push(label);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await page.locator('.go').click();
      await page.locator('.racing', { hasText: 'Racing' }).waitFor();
      assert.equal((await page.evaluate(() => window.__QV_LABELS__))[0], 'Ready…');
      await page.locator('.fps-value', { hasText: '60' }).waitFor({ timeout: 60000 });
      assert.equal(await text(page, '.frametime'), '16.6 ms');
      assert.equal(await text(page, '.speed'), '100%');
      assert.match(await text(page, '.tower .status'), /60 fps/);
      assert.equal(await page.locator('.lamp.lit').count(), 0);
      await page.screenshot({ path: join(shots, 'home-racing.png') });
      assert.deepEqual(await page.evaluate(placeOfParts), ready, 'the same places while racing');

      await page.locator('.quit').click();
      await page.locator('.go', { hasText: 'Play' }).waitFor();
      assert.equal(await text(page, '.side h2'), 'Current setup');
      assert.deepEqual(await page.evaluate(placeOfParts), ready, 'the same places once back');
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('tells why the chosen engine cannot start and keeps Native out of reach while it is missing', async () => {
    const { page, close } = await newPage(env);
    try {
      await page.goto(`${env.server.url}/?page=home&lang=it`);
      await page.locator('.home .go').waitFor();
      const picker = page.locator('.panel [role=radiogroup]').first();
      assert.equal(await picker.locator('[role=radio]', { hasText: 'Nativo' }).isDisabled(), true);
      await picker.locator('[role=radio]', { hasText: 'Online' }).click();
      assert.equal(await page.locator('.go').isDisabled(), true);
      assert.equal(await page.locator('.go').getAttribute('aria-describedby'), 'go-reason');
      assert.equal(
        await text(page, '#go-reason'),
        'Ryujinx Corvalis non è ancora su questo PC: installalo dalla pagina Online.',
      );
      assert.equal(await text(page, '.chips .engine'), 'Motore Online');
      await page.screenshot({ path: join(shots, 'home-online-missing.png') });
      await page.locator('.side .link', { hasText: 'Apri la pagina Online' }).click();
      assert.equal(await text(page, '.tower .row.active .label'), 'Online');
    } finally {
      await close();
    }
  });
});

describe('Play page inside the shell', () => {
  it('sends launch 1170 ms after the click, once, after saving; a refusal shows its toast', async () => {
    const tab = await openHome({
      answers: { launch: { error: 'The game is not prepared yet: run the preparation again' } },
    });
    const { page, close } = tab;
    try {
      await page.locator('.home .go').waitFor();
      // A change just before the start reaches the backend before the launch.
      await page.locator('.panel [role=radio]', { hasText: 'Performance' }).click();
      await page.locator('.go').click();
      await page.locator('.go').click({ force: true });
      await page
        .locator('.toast.error', {
          hasText: 'Could not start: The game is not prepared yet: run the preparation again',
        })
        .waitFor();
      const launches = await tab.calls('launch');
      assert.deepEqual(
        launches.map((c) => c.args),
        [{ engine: 'compat', room: null }],
      );
      const { maxLit, clickedAt } = await page.evaluate(() => window.__QV_LAMPS__);
      assert.equal(maxLit, 10, 'five pairs lit');
      const delay = launches[0].at - clickedAt;
      assert.ok(delay >= 1170 && delay < 1170 + 400, `launch ${delay} ms after the click`);
      const saves = await tab.calls('save_settings');
      const lastSave = saves.at(-1);
      assert.ok(lastSave.at <= launches[0].at);
      assert.equal(lastSave.args.settings.preset, 'prestazioni');
      assert.equal(lastSave.args.settings.image.compatScale, 3);
      assert.equal(await page.locator('.go').isDisabled(), false, 'ready again');
    } finally {
      await close();
    }
  });

  it('keeps the start button an arrow, ringed 4 px outside it, while it has the keyboard focus', async () => {
    const tab = await openHome({});
    const { page, close } = tab;
    try {
      // The window gives the start button the focus as the Play page opens.
      await page.waitForFunction(() => document.activeElement?.classList.contains('go'));
      await page.evaluate(() => document.fonts.ready);
      const look = await page.evaluate(() => {
        const go = document.activeElement;
        const ring = getComputedStyle(go.parentElement);
        const [button, wrapper] = [go, go.parentElement].map((e) =>
          JSON.stringify(e.getBoundingClientRect()),
        );
        return {
          clip: getComputedStyle(go).clipPath,
          outline: getComputedStyle(go).outlineStyle,
          ring: `${ring.outlineWidth} ${ring.outlineStyle} ${ring.outlineColor} ${ring.outlineOffset}`,
          sameBox: button === wrapper,
        };
      });
      assert.match(look.clip, /^polygon\(/, 'the arrow is still cut out');
      assert.equal(
        look.outline,
        'none',
        'the button itself draws no outline, which the arrow would cut',
      );
      assert.equal(look.ring, '4px solid rgb(155, 92, 255) 4px');
      assert.equal(look.sameBox, true, "the ring is measured from the button's own edges");
      await page.screenshot({ path: join(shots, 'home-focused.png') });
      // Without the focus the ring goes.
      await page.locator('.panel [role=radio]', { hasText: 'Emulator' }).focus();
      assert.equal(
        await page.locator('.go-ring').evaluate((ring) => getComputedStyle(ring).outlineStyle),
        'none',
      );
    } finally {
      await close();
    }
  });

  it('still launches when the page is left during the start lights', async () => {
    const tab = await openHome({});
    const { page, close } = tab;
    try {
      await page.locator('.home .go').click();
      await page.locator('.tower .row', { hasText: 'Graphics' }).click();
      await page.waitForFunction(
        () => window.__QV_CALLS__.some((c) => c.command === 'launch'),
        null,
        { timeout: 60000 },
      );
      assert.deepEqual(
        (await tab.calls('launch')).map((c) => c.args),
        [{ engine: 'compat', room: null }],
      );
    } finally {
      await close();
    }
  });

  it('under reduced motion launches at once without lights; running follows the engine events', async () => {
    const tab = await openHome({
      reducedMotion: true,
      system: { ...linuxSystem, nativeEngine: true },
      settings: storedSettings({
        setupDone: true,
        engine: 'native',
        preset: 'personalizzato',
        display: { ...storedSettings().display, outputHeight: 2160, fullscreen: false },
        image: {
          ...storedSettings().image,
          renderScale: 67,
          upscaler: 'fsr3',
          antiAliasing: 'none',
        },
        smoothness: { ...storedSettings().smoothness, frameGen: 'builtin', multiplier: 3 },
      }),
    });
    const { page, close } = tab;
    try {
      await page.locator('.home .go').waitFor();
      assert.deepEqual(await page.locator('.setup dd').allTextContents(), [
        '2160p, scene at 67%',
        'AMD FSR 3.1',
        'None',
        'Built-in interpolator 3x',
        'Window',
      ]);
      assert.equal(
        await page
          .locator('.panel [role=radio]', { hasText: 'Custom' })
          .getAttribute('aria-checked'),
        'true',
      );
      await page.locator('.go').click();
      await page.waitForFunction(() => window.__QV_CALLS__.some((c) => c.command === 'launch'));
      const [launch] = await tab.calls('launch');
      const { maxLit, clickedAt } = await page.evaluate(() => window.__QV_LAMPS__);
      assert.equal(maxLit, 0);
      assert.ok(launch.at - clickedAt < 400, `launch ${launch.at - clickedAt} ms after the click`);
      assert.deepEqual(launch.args, { engine: 'native', room: null });

      await tab.emit('engine://event', { t: 'hello' });
      await page.locator('.racing').waitFor();
      assert.deepEqual(
        [
          await text(page, '.fps-value'),
          await text(page, '.frametime'),
          await text(page, '.speed'),
        ],
        ['--', '-- ms', '--%'],
      );
      await tab.emit('engine://event', { t: 'perf', fps: 59.94, frametime_ms: 16.6, speed: 99.6 });
      // Figures reach the page at its next display frame.
      await page.locator('.speed', { hasText: '100%' }).waitFor();
      assert.deepEqual(
        [
          await text(page, '.fps-value'),
          await text(page, '.frametime'),
          await text(page, '.speed'),
        ],
        ['60', '16.6 ms', '100%'],
      );
      await page.locator('.quit').click();
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'stop_engine'),
      );
      assert.equal(
        await page.locator('.racing').isVisible(),
        true,
        'running until the engine exits',
      );
      await tab.emit('engine://exit', { code: 0, message: null });
      await page.locator('.go', { hasText: 'Play' }).waitFor();
    } finally {
      await close();
    }
  });
});
