// The setup wizard in Chromium: the whole road against the sample backend, and its rules on
// going back, failures and saving against a fake shell.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { newPage, openBrowser } from './browser.mjs';
import { openWithShell, storedSettings } from './fake-shell.mjs';
import { firmwareReport, keysReport, scanOf } from './wizard-answers.mjs';

const shots = process.env.QV_SHOTS ?? join(import.meta.dirname, '../../../../build/shots');
mkdirSync(shots, { recursive: true });

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => env?.close());

const text = (page, selector) => page.locator(selector).first().textContent();
const title = (page) => text(page, '.wizard .panel h1');
const mainButton = (page) => page.locator('.actions .main');

// Leaves the Welcome step. Next is disabled while the automatic inspection reads a folder, which
// may start between the click's check that the button is enabled and the click itself: a click
// that lands on the disabled button is given again.
async function leaveWelcome(page) {
  const welcome = await title(page);
  for (let tries = 0; tries < 20 && (await title(page)) === welcome; ++tries) {
    await mainButton(page).click();
    await page
      .waitForFunction(
        (before) => document.querySelector('.wizard .panel h1')?.textContent?.trim() !== before,
        welcome,
        { timeout: 500 },
      )
      .catch(() => {});
  }
}

describe('setup wizard with the sample backend', () => {
  it('goes from Welcome to the Play page: inspection, engine cards, preparation, finish', async () => {
    const { page, violations, close } = await newPage(env);
    try {
      await page.goto(`${env.server.url}/?page=setup`);
      await page.locator('.wizard').waitFor();
      assert.equal(await title(page), "Let's prepare your copy");
      assert.equal(await page.locator('.rail li').count(), 5);
      assert.equal(
        await text(page, '.language [role=radio][aria-checked=true]'),
        'Automatic (English)',
      );
      await leaveWelcome(page);

      // Your game: the automatic inspection of the sample folder.
      assert.equal(await title(page), 'Your game');
      const base = page.locator('.package', { hasText: 'Base game' });
      await base.locator('.size').waitFor();
      assert.equal(await base.locator('.version').textContent(), '1.0.0');
      assert.equal(await base.locator('.size').textContent(), '4.57 GB');
      assert.match(await base.locator('.pkg-note').textContent(), /Solid compression/);
      assert.equal(
        await page.locator('.package', { hasText: 'Update' }).locator('.version').textContent(),
        '4.0.1',
      );
      assert.equal(await page.locator('.package.dlc .size').textContent(), '0100152000023001');
      assert.equal(
        await page.locator('.buttons button', { hasText: 'Use ' }).count(),
        0,
        'the scanned folder is not offered again',
      );
      await page.screenshot({ path: join(shots, 'wizard-1-game.png') });
      await mainButton(page).click();

      // Keys and firmware, inspected one after the other.
      assert.equal(await title(page), 'Keys and firmware');
      await page.locator('.card.firmware.ok').waitFor();
      assert.equal(await text(page, '.card.keys .revision'), '14');
      assert.match(
        await text(page, '.card.keys dl'),
        /Entries read\s*212\s*Header key\s*Present.*title\.keys\s*4 entries/,
      );
      assert.equal(await text(page, '.card.firmware .fw-version'), '22.5.0');
      assert.equal(await text(page, '.card.firmware .nca'), '248');
      assert.match(await text(page, '.panel'), /same version as the firmware, or newer/);
      await page.screenshot({ path: join(shots, 'wizard-2-keys.png') });
      await mainButton(page).click();

      // Engine: Native is possible because the sample offers its download.
      assert.equal(await title(page), 'Choose the engine');
      const card = (engine) => page.locator(`.engine-card[data-engine=${engine}]`);
      assert.equal(await card('native').isDisabled(), false);
      assert.match(await card('native').textContent(), /Lumenforge v0\.2\.4, 213 MB/);
      assert.match(await card('online').textContent(), /Ryujinx Corvalis v1\.10\.6, 42 MB/);
      assert.equal(await card('compat').getAttribute('aria-checked'), 'true');
      assert.equal(await page.locator('.dlss').count(), 0);
      // Left and right choose among the cards; the focus stays where it was.
      await card('compat').focus();
      await page.keyboard.press('ArrowLeft');
      assert.equal(await card('native').getAttribute('aria-checked'), 'true');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.engine), 'compat');
      await page.locator('.dlss', { hasText: 'NVIDIA GeForce RTX 5070 Ti' }).waitFor();
      await page.screenshot({ path: join(shots, 'wizard-3-engine.png') });
      // From the focused card, not from the chosen one.
      await page.keyboard.press('ArrowRight');
      assert.equal(await card('online').getAttribute('aria-checked'), 'true');
      await card('online').focus();
      await page.keyboard.press('ArrowRight');
      assert.equal(
        await card('online').getAttribute('aria-checked'),
        'true',
        'no wrap after the last card',
      );
      assert.equal(await page.locator('.dlss').count(), 0);
      await card('compat').click();
      assert.match(
        await text(page, '.gpu'),
        /Graphics card found: NVIDIA GeForce RTX 5070 Ti, 16 GB\./,
      );
      assert.equal(await mainButton(page).textContent(), 'Prepare the game');
      await mainButton(page).click();

      // Preparation: the four sample steps with their percentages, each step ending done.
      assert.equal(await title(page), 'Preparation');
      // Half way through the conversion: the percentage and its bar agree.
      await page.waitForFunction(() =>
        [...document.querySelectorAll('.step.running')].some(
          (step) =>
            step.textContent.includes('Base game to NSP') &&
            step.querySelector('.state').textContent === '50%' &&
            step.querySelector('[role=progressbar]').getAttribute('aria-valuenow') === '50',
        ),
      );
      // The back action waits while the preparation runs.
      await page.keyboard.press('Escape');
      assert.equal(await title(page), 'Preparation');
      await page.locator('.wizard .panel h1', { hasText: 'All set' }).waitFor({ timeout: 60000 });
      assert.deepEqual(await page.locator('.step .label').allTextContents(), [
        'Copying the keys',
        'Installing the firmware',
        'Base game to NSP',
        'Configuring the engine',
      ]);
      assert.deepEqual(await page.locator('.step .state').allTextContents(), [
        'Done',
        'Done',
        'Done',
        'Done',
      ]);
      assert.match(await text(page, '.lead'), /first race compiles shaders/);
      await page.screenshot({ path: join(shots, 'wizard-4-done.png') });
      await mainButton(page).click();

      // The start line: the Play page of the sections.
      await page.locator('.home .go').waitFor();
      assert.equal(await page.locator('.tower .row.active .label').textContent(), 'Play');
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('keeps the action row in view at the smallest window size, on every step and at every scroll', async () => {
    const { page, violations, close } = await newPage(env, {
      viewport: { width: 1024, height: 640 },
    });
    // The main action, with the area scrolled to its top and then to its end, lies inside the
    // window above the button legend, and nothing covers its middle.
    const checkInView = async (name) => {
      for (const end of [false, true]) {
        const seen = await page.evaluate((toEnd) => {
          const area = document.querySelector('main.setup');
          area.scrollTop = toEnd ? area.scrollHeight : 0;
          const box = document.querySelector('.actions .main').getBoundingClientRect();
          const legendTop = document.querySelector('.footer').getBoundingClientRect().top;
          const hit = document.elementFromPoint(
            (box.left + box.right) / 2,
            (box.top + box.bottom) / 2,
          );
          return {
            top: box.top,
            bottom: box.bottom,
            legendTop,
            right: box.right,
            width: innerWidth,
            hit: hit?.closest('.actions .main') !== null,
            scrolls: area.scrollHeight > area.clientHeight,
          };
        }, end);
        const where = `${name}, scrolled to the ${end ? 'end' : 'top'}`;
        assert.ok(
          seen.top >= 0 && seen.bottom <= seen.legendTop && seen.right <= seen.width,
          `${where}: the action at ${seen.top}..${seen.bottom}, the legend at ${seen.legendTop}`,
        );
        assert.ok(seen.hit, `${where}: the action is covered`);
      }
      await page.evaluate(() => (document.querySelector('main.setup').scrollTop = 0));
      await page.screenshot({ path: join(shots, `wizard-1024x640-${name}.png`) });
    };
    try {
      await page.goto(`${env.server.url}/?page=setup`);
      await page.locator('.wizard').waitFor();
      await page.evaluate(() => document.fonts.ready);
      await checkInView('0-welcome');
      await leaveWelcome(page);
      await page.locator('.package', { hasText: 'Base game' }).locator('.size').waitFor();
      await checkInView('1-game');
      await mainButton(page).click();
      await page.locator('.card.firmware.ok').waitFor();
      await checkInView('2-keys');
      await mainButton(page).click();
      await page.locator('.engine-card[data-engine=native]').click();
      await page.locator('.dlss').waitFor();
      await checkInView('3-engine');
      await mainButton(page).click();
      await page.locator('.wizard .panel h1', { hasText: 'All set' }).waitFor({ timeout: 60000 });
      await checkInView('4-done');
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('tells the focused engine card from the chosen one at a glance', async () => {
    const { page, violations, close } = await newPage(env, {
      viewport: { width: 1024, height: 640 },
    });
    try {
      await page.goto(`${env.server.url}/?page=setup&step=3`);
      const card = (engine) => page.locator(`.engine-card[data-engine=${engine}]`);
      // Native becomes possible once the component state has come.
      await page.locator('.engine-card[data-engine=native]:enabled').waitFor();
      await page.evaluate(() => document.fonts.ready);
      // The keyboard chooses Native while the focus stays on the Emulator card.
      await card('compat').focus();
      await page.keyboard.press('ArrowLeft');
      assert.equal(await card('native').getAttribute('aria-checked'), 'true');
      assert.equal(
        await page.evaluate(() =>
          document.activeElement.matches('[data-engine=compat]:focus-visible'),
        ),
        true,
      );
      const look = (engine) =>
        card(engine).evaluate((el) => {
          const style = getComputedStyle(el);
          return {
            border: style.borderTopColor,
            ground: style.backgroundColor,
            shadow: style.boxShadow,
            mark: getComputedStyle(el, '::after').content,
          };
        });
      const focused = await look('compat');
      const chosen = await look('native');
      const ringColour = focused.shadow
        .match(/rgb\([^)]*\) 0px 0px 0px 5px/)?.[0]
        .replace(/ 0px.*/, '');
      assert.ok(ringColour, `a ring around the focused card: ${focused.shadow}`);
      assert.notEqual(
        ringColour,
        chosen.border,
        'the focus ring is not the colour of the chosen border',
      );
      assert.notEqual(focused.border, chosen.border);
      assert.notEqual(focused.ground, chosen.ground);
      assert.notEqual(chosen.mark, 'none', 'the chosen card carries its mark');
      assert.equal(focused.mark, 'none', 'the focused card carries none');
      assert.equal(chosen.shadow, 'none', 'the chosen card without the focus has no ring');
      await page.screenshot({ path: join(shots, 'wizard-3-engine-focus.png') });
      assert.deepEqual(violations, []);
    } finally {
      await close();
    }
  });

  it('opens on the step that the sample parameter names, never past the Engine step', async () => {
    for (const [step, expected] of [
      ['3', 'Choose the engine'],
      ['7', 'Choose the engine'],
      ['x', "Let's prepare your copy"],
      ['1', 'Your game'],
    ]) {
      const { page, close } = await newPage(env);
      try {
        await page.goto(`${env.server.url}/?page=setup&step=${step}`);
        await page.locator('.wizard .panel h1').waitFor();
        assert.equal(await title(page), expected, `step=${step}`);
      } finally {
        await close();
      }
    }
  });

  it('switches every text at once when Italiano is chosen, and sizes take the decimal comma', async () => {
    const { page, close } = await newPage(env);
    try {
      await page.goto(`${env.server.url}/?page=setup`);
      await page.locator('.language [role=radio]', { hasText: 'Italiano' }).click();
      assert.equal(await title(page), 'Prepariamo la tua copia');
      assert.equal(await text(page, '.rail li:nth-child(2) .name'), 'Il tuo gioco');
      await leaveWelcome(page);
      await page.locator('.package .size').first().waitFor();
      assert.equal(await text(page, '.package .size'), '4,57 GB');
    } finally {
      await close();
    }
  });
});

describe('setup wizard inside the shell', () => {
  it('inspects the saved paths first, writes what it found and gates Next on a complete game and valid keys', async () => {
    const saved = storedSettings({
      paths: { ...storedSettings().paths, gameFolder: '/games/old', prodKeys: '/keys/prod.keys' },
    });
    const tab = await openWithShell(env, {
      settings: saved,
      answers: {
        find_candidates: {
          gameFolders: ['/games/mk8', '/games/old'],
          keys: ['/other/prod.keys'],
          firmware: ['/fw/22.zip'],
        },
        scan_game_folder: scanOf('/games/old', {
          update: false,
          problems: ['The update is missing'],
        }),
        inspect_keys: keysReport('/keys/prod.keys', false),
        inspect_firmware: firmwareReport('/fw/22.zip'),
        components_status: { error: 'no components' },
      },
    });
    const { page, close } = tab;
    try {
      await mainButton(page).click();
      const update = page.locator('.package.missing', { hasText: 'Update' });
      await update.waitFor();
      assert.match(await update.textContent(), /Not found in this folder/);
      assert.equal(await text(page, '.package .version'), 'v0');
      assert.equal(await text(page, '.panel .warn'), 'The update is missing');
      assert.equal(await mainButton(page).isDisabled(), true);
      assert.deepEqual(await page.locator('.buttons .ghost').allTextContents(), ['Use /games/mk8']);
      // Saved paths were inspected, in order, not the candidates.
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'inspect_firmware'),
      );
      const order = (await tab.calls())
        .map((c) => c.command)
        .filter((c) => ['scan_game_folder', 'inspect_keys', 'inspect_firmware'].includes(c));
      assert.deepEqual(order, ['scan_game_folder', 'inspect_keys', 'inspect_firmware']);
      assert.deepEqual((await tab.calls('inspect_keys'))[0].args, { path: '/keys/prod.keys' });
      assert.deepEqual((await tab.calls('inspect_firmware'))[0].args, { path: '/fw/22.zip' });

      // Another folder with the update: Next opens; the keys card stays red and names what is missing.
      await tab.configure({
        answers: { scan_game_folder: scanOf('/games/mk8', { note: 'Version 4.0.0: not tuned' }) },
      });
      await page.locator('.buttons .ghost', { hasText: 'Use /games/mk8' }).click();
      await page
        .locator('.package.noted .pkg-note', { hasText: 'Version 4.0.0: not tuned' })
        .waitFor();
      assert.equal(await mainButton(page).isDisabled(), false);
      await mainButton(page).click();
      assert.equal(await text(page, '.card.keys.bad .revision'), '–');
      assert.equal(await text(page, '.card.keys .warn'), 'Missing: titlekek_00');
      assert.equal(await text(page, '.card.firmware .fw-version'), 'Not stated');
      assert.doesNotMatch(await text(page, '.panel'), /or newer/);
      assert.equal(await mainButton(page).isDisabled(), true);

      // The saved settings carry the new folder's paths and the inspected keys.
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some(
          (c) => c.command === 'save_settings' && c.args.settings.paths.gameFolder === '/games/mk8',
        ),
      );
      const last = (await tab.calls('save_settings')).at(-1).args.settings.paths;
      assert.deepEqual(last, {
        gameFolder: '/games/mk8',
        base: '/games/mk8/base.nsp',
        update: '/games/mk8/update.nsp',
        dlc: [],
        prodKeys: '/keys/prod.keys',
        titleKeys: '',
        firmware: '/fw/22.zip',
      });
    } finally {
      await close();
    }
  });

  it('keeps Escape from leaving a running scan while Back still works; a failed search inspects nothing', async () => {
    const tab = await openWithShell(env, {
      settings: storedSettings({
        paths: { ...storedSettings().paths, gameFolder: '/games/saved' },
      }),
      answers: {
        find_candidates: { error: 'permission denied' },
        scan_game_folder: scanOf('/picked'),
      },
      hold: ['scan_game_folder'],
      pick: '/picked',
    });
    const { page, close } = tab;
    try {
      await page
        .locator('.toast.warn', { hasText: 'Automatic search failed: permission denied' })
        .waitFor();
      await mainButton(page).click();
      assert.equal(await page.locator('.panel .looking').count(), 0, 'the search looks no more');
      await page.locator('.panel .primary', { hasText: 'Choose folder' }).click();
      await page.locator('.reading').waitFor();
      await page.keyboard.press('Escape');
      assert.equal(await title(page), 'Your game');
      await page.locator('.actions .back').click();
      assert.equal(await title(page), "Let's prepare your copy");
      await tab.release('scan_game_folder');
      assert.deepEqual(
        (await tab.calls('scan_game_folder')).map((c) => c.args),
        [{ path: '/picked' }],
      );
      assert.equal((await tab.calls('inspect_keys')).length, 0);
      await mainButton(page).click();
      await page.locator('.package .version').first().waitFor();
      await page.keyboard.press('Escape');
      assert.equal(await title(page), "Let's prepare your copy", 'not busy: Escape goes back');
    } finally {
      await close();
    }
  });

  it("skips what the user picked before the search's turn, and drops the search's late failure", async () => {
    const tab = await openWithShell(env, {
      settings: storedSettings(),
      answers: {
        find_candidates: {
          gameFolders: ['/games/found'],
          keys: ['/found/prod.keys'],
          firmware: [],
        },
        scan_game_folder: scanOf('/games/mine'),
        inspect_keys: { error: 'the disk went to sleep' },
      },
      hold: ['find_candidates', 'inspect_keys'],
      pick: '/games/mine',
    });
    const { page, close } = tab;
    try {
      await mainButton(page).click();
      assert.equal(await text(page, '.panel .looking'), 'Looking for the game…');
      await page.locator('.panel .primary', { hasText: 'Choose folder' }).click();
      await page.locator('.package .version').first().waitFor();
      assert.equal(await page.locator('.panel .looking').count(), 0);

      // The search answers now: the game is the user's already, so it goes on to the keys.
      await tab.release('find_candidates');
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'inspect_keys'),
      );
      assert.deepEqual(
        (await tab.calls('scan_game_folder')).map((c) => c.args.path),
        ['/games/mine'],
      );
      await mainButton(page).click();
      assert.equal(await text(page, '.card.keys .looking'), 'Looking for prod.keys…');
      assert.equal(await text(page, '.card.firmware .looking'), 'Looking for the firmware…');
      await tab.configure({
        hold: [],
        pick: '/mine/prod.keys',
        answers: { inspect_keys: keysReport('/mine/prod.keys') },
      });
      await page.locator('.card.keys .primary').click();
      await page.locator('.card.keys.ok').waitFor();

      // The search's own inspection fails late: no toast for a file the user no longer uses; the
      // search ends there, with no firmware to offer.
      await tab.configure({ answers: { inspect_keys: { error: 'the disk went to sleep' } } });
      await tab.release('inspect_keys');
      await page.locator('.card.firmware .muted', { hasText: 'No firmware selected.' }).waitFor();
      assert.equal(await text(page, '.card.keys .path'), '/mine/prod.keys');
      assert.equal(await page.locator('.toast').count(), 0);
    } finally {
      await close();
    }
  });

  it('saves before preparing; a refusal, a failed run, Escape to the engines and a fresh run', async () => {
    const ready = storedSettings({
      engine: 'native',
      preset: 'personalizzato',
      image: { ...storedSettings().image, compatScale: 7, antiAliasing: 'none' },
      paths: {
        ...storedSettings().paths,
        gameFolder: '/g',
        prodKeys: '/k/prod.keys',
        firmware: '/fw',
      },
    });
    const tab = await openWithShell(env, {
      settings: ready,
      answers: {
        find_candidates: { gameFolders: [], keys: [], firmware: [] },
        scan_game_folder: scanOf('/g'),
        inspect_keys: keysReport('/k/prod.keys'),
        inspect_firmware: { ...firmwareReport('/fw'), versionHint: '19.0.1' },
        prepare: { error: 'A preparation is already running' },
      },
    });
    const { page, close } = tab;
    try {
      for (let i = 0; i < 3; i++) {
        await page.locator('.actions .main:not([disabled])').click();
      }
      // A saved Native choice on a PC where it is not possible: shown chosen but disabled.
      const native = page.locator('.engine-card[data-engine=native]');
      assert.equal(await native.getAttribute('aria-checked'), 'true');
      assert.equal(await native.isDisabled(), true);
      assert.match(await native.textContent(), /not available on this PC/);
      assert.match(
        await text(page, '.engine-card[data-engine=online]'),
        /Ryujinx Corvalis v…, 42 MB/,
      );
      await page.locator('.engine-card[data-engine=compat]').click();
      await mainButton(page).click();
      await page.locator('.warn.result', { hasText: 'A preparation is already running' }).waitFor();
      const calls = (await tab.calls()).map((c) => c.command);
      const saveAt = calls.lastIndexOf('save_settings');
      assert.ok(saveAt >= 0 && saveAt < calls.indexOf('prepare'), calls.join(' '));
      assert.equal((await tab.calls('save_settings')).at(-1).args.settings.engine, 'compat');
      assert.deepEqual(
        (await tab.calls('prepare')).map((c) => c.args),
        [{ engine: 'compat' }],
      );

      // Try again: now the backend takes it and reports a failed step.
      await tab.configure({ answers: { prepare: null } });
      await page.locator('.panel .primary', { hasText: 'Try again' }).click();
      await page.waitForFunction(
        () => window.__QV_CALLS__.filter((c) => c.command === 'prepare').length === 2,
      );
      assert.equal(await page.locator('.step').count(), 0, 'the list starts empty');
      await tab.emit('prepare://step', {
        id: 'keys',
        label: 'Copying the keys',
        state: 'pending',
        detail: null,
        progress: null,
      });
      await tab.emit('prepare://step', {
        id: 'keys',
        label: 'Copying the keys',
        state: 'running',
        detail: null,
        progress: null,
      });
      assert.equal(await text(page, '.step .state'), 'Running');
      await tab.emit('prepare://step', {
        id: 'keys',
        label: 'Copying the keys',
        state: 'error',
        detail: 'prod.keys: gone',
        progress: null,
      });
      await tab.emit('prepare://done', { ok: false, message: 'prod.keys: gone' });
      assert.equal(await text(page, '.step.error .state'), 'Error');
      assert.equal(await text(page, '.step .detail'), 'prod.keys: gone');
      assert.equal(await text(page, '.warn.result'), 'prod.keys: gone');

      // Escape after the failure leads back to the engines; a new run starts from an empty list.
      await page.keyboard.press('Escape');
      assert.equal(await title(page), 'Choose the engine');
      await page.locator('.engine-card[data-engine=online]').click();
      await mainButton(page).click();
      assert.equal(await page.locator('.step').count(), 0);
      await tab.emit('prepare://step', {
        id: 'online-engine',
        label: 'Ryujinx Corvalis',
        state: 'running',
        detail: null,
        progress: 0.333,
      });
      assert.equal(await text(page, '.step .state'), '33%');
      await tab.emit('prepare://done', { ok: true, message: null });
      assert.match(await text(page, '.lead'), /Sign in to the Corvalis Network/);
      await mainButton(page).click();

      // Finishing a custom preset applies the balanced values, keeps "Custom" and opens Online.
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some(
          (c) => c.command === 'save_settings' && c.args.settings.setupDone === true,
        ),
      );
      const done = (await tab.calls('save_settings')).at(-1).args.settings;
      assert.equal(done.preset, 'personalizzato');
      assert.equal(done.image.compatScale, 5);
      assert.equal(done.image.antiAliasing, 'smaa');
      assert.equal(done.engine, 'online');
      assert.equal(await page.locator('.tower .row.active .label').textContent(), 'Online');
    } finally {
      await close();
    }
  });
});
