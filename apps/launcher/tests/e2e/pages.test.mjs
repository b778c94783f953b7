// The settings pages in Chromium: Graphics (both variants, normalisation, custom marking),
// Controls, Audio, Online (rooms, password dialog, joining, hosting, the Corvalis install),
// Mods (a failed switch turns back) and System, in English and Italian, against the sample
// backend or, where a failure or a recorded save must show, a fake shell; a screenshot of each
// page under build/shots/.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { newPage, openBrowser, withPage as browserWithPage } from './browser.mjs';
import { openWithShell, storedSettings, withSetUpShell } from './fake-shell.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const shots = resolve(here, '../../../../build/shots');
// The machine facts of the fake shell: one RTX card, no Lossless Scaling.
const rtxSystem = {
  os: 'Debian GNU/Linux 13',
  cpu: 'AMD Ryzen 7 7700',
  cores: 16,
  ramGb: 32,
  gpus: [{ name: 'NVIDIA GeForce RTX 3080', vendor: 'nvidia', vramMb: 10240, driver: '580.1' }],
  displays: [{ width: 1920, height: 1080, refreshHz: 60 }],
  losslessDll: null,
  nativeEngine: true,
  compatEngine: true,
  onlineEngine: false,
  locale: { language: 'en', country: 'GB' },
  dataDir: '/home/player/.local/share/quorvan',
};

let env;
before(async () => {
  env = await openBrowser();
  mkdirSync(shots, { recursive: true });
});
after(async () => env?.close());

const withPage = (query, body, options) => browserWithPage(env, query, body, options);

// A page on a fake shell whose stored settings are the defaults, set up, with the given changes
// ("image.upscaler": "dlss"); commands answer from `answers` ({ error } refuses), `hold` waits.
const withShell = ({ settings = {}, ...options }, body) =>
  withSetUpShell(env, { system: rtxSystem, changes: settings, ...options }, body);

const group = (page, label) => page.locator(`[role="radiogroup"][aria-label="${label}"]`);
const checked = (page, label) => group(page, label).locator('[aria-checked="true"]').textContent();
const choose = (page, label, option) =>
  group(page, label).getByRole('radio', { name: option, exact: false }).click();
const emit = (page, event, payload) =>
  page.evaluate(
    ([e, p]) => window.dispatchEvent(new CustomEvent(e, { detail: p })),
    [event, payload],
  );
const calls = (page, command) =>
  page.evaluate(
    (c) => window.__QV_CALLS__.filter((call) => call.command === c).map((call) => call.args),
    command,
  );
const commandOrder = (page) => page.evaluate(() => window.__QV_CALLS__.map((call) => call.command));
const lastSaved = async (page) => {
  const saves = await calls(page, 'save_settings');
  return saves.at(-1)?.settings;
};
const toasts = (page) => page.locator('.toast').allTextContents();
// Waits until the last saved record holds `fields` ({ "image.upscaler": "fsr1" }): the autosave
// runs a while after the last change, so the test waits for the save, not for a time.
const savedWith = async (page, fields) => {
  const pick = (saved, path) => path.split('.').reduce((at, key) => at?.[key], saved);
  await page
    .waitForFunction(
      (wanted) => {
        const saved = window.__QV_CALLS__.filter((call) => call.command === 'save_settings').at(-1)
          ?.args.settings;
        return Object.entries(wanted).every(
          ([path, value]) =>
            JSON.stringify(path.split('.').reduce((at, key) => at?.[key], saved)) ===
            JSON.stringify(value),
        );
      },
      fields,
      { timeout: 60000 },
    )
    .catch(() => {});
  const saved = await lastSaved(page);
  assert.deepEqual(
    Object.fromEntries(Object.keys(fields).map((path) => [path, pick(saved, path)])),
    fields,
  );
};
// An engine report, then one of the overlay that shows: once that shows, the first was handled.
const reportThenOverlay = async (page, event) => {
  await emit(page, 'engine://event', event);
  await emit(page, 'engine://event', { t: 'setting', key: 'hud', value: 2 });
  await group(page, 'Performance overlay')
    .locator('[aria-checked="true"]', { hasText: 'Full' })
    .waitFor();
};

describe('Graphics page', () => {
  it('on the Native engine with an RTX card recommends DLSS and keeps correcting engine reports', async () => {
    await withPage('?page=grafica&engine=native', async (page) => {
      await page.locator('h1', { hasText: 'Graphics' }).waitFor();
      assert.match(await page.locator('.lead').first().textContent(), /Native engine/);
      const upscaler = group(page, 'Upscaler');
      assert.equal((await checked(page, 'Upscaler')).trim(), 'DLSS (recommended)');
      assert.equal(await upscaler.getByRole('radio', { name: 'FSR 4' }).isDisabled(), true);
      assert.equal((await checked(page, 'Scene scale')).trim(), '67% (recommended)');
      assert.equal((await checked(page, 'Frame generation')).trim(), 'DLSS (2x)');
      await page.getByText('FSR 4 is not available on NVIDIA').waitFor();
      await page.getByText('NVIDIA Smooth Motion').waitFor();
      assert.equal(await page.locator('h2', { hasText: 'HDR' }).count(), 1);
      // An upscaler that the Native engine cannot use, reported by the engine, is put back.
      await reportThenOverlay(page, { t: 'setting', key: 'scaling_filter', value: 1 });
      assert.equal((await checked(page, 'Upscaler')).trim(), 'DLSS (recommended)');
      // HDR levels appear with the switch.
      assert.equal(await group(page, 'Paper white').count(), 0);
      await page.getByRole('switch', { name: 'HDR10' }).click();
      assert.equal((await checked(page, 'Paper white')).trim(), '203 nit (recommended)');
      await page.locator('main').evaluate((m) => m.scrollTo(0, 0));
      await page.screenshot({ path: join(shots, 'graphics-native.png') });
    });
  });

  it('on the Emulator engine shows its own rows and corrects a reported edge filter', async () => {
    await withPage('?page=grafica', async (page) => {
      await page.locator('h1', { hasText: 'Graphics' }).waitFor();
      assert.equal((await checked(page, 'Internal resolution')).trim(), '1.5x');
      assert.equal(await group(page, 'Scene scale').count(), 0);
      assert.equal(await page.locator('h2', { hasText: 'HDR' }).count(), 0);
      await reportThenOverlay(page, { t: 'setting', key: 'scaling_filter', value: 14 });
      assert.equal((await checked(page, 'Upscaler')).trim(), 'FSR 1 (recommended)');
      // Lossless Scaling brings the multiplier and the flow scale, which reads Auto at 0.
      await choose(page, 'Frame generation', 'Lossless Scaling');
      await group(page, 'Multiplier').waitFor();
      assert.equal(
        (
          await page.locator('.slider', { hasText: 'Flow scale' }).locator('output').textContent()
        ).trim(),
        'Auto',
      );
      assert.equal(await page.getByText('Latency +').count(), 1);
      await page.screenshot({ path: join(shots, 'graphics-emulator.png') });
    });
  });

  it('corrects stored values on show without marking custom; hand changes mark custom except screen, overlay and cache', async () => {
    await withShell(
      {
        settings: {
          'image.upscaler': 'dlss',
          'smoothness.frameGen': 'builtin',
          'image.hdrPaperWhite': 176,
          'image.renderScale': 125,
        },
        answers: { components_status: { dlssInstalled: false } },
      },
      async (page, tab) => {
        await page.locator('.tower').waitFor();
        await page.locator('.tower .row', { hasText: 'Graphics' }).click();
        await page.locator('h1', { hasText: 'Graphics' }).waitFor();
        await savedWith(page, {
          'image.upscaler': 'fsr1',
          'smoothness.frameGen': 'off',
          'image.hdrPaperWhite': 150,
          'image.renderScale': 100,
          preset: 'bilanciato',
        });
        await choose(page, 'Anisotropic filtering', '16x');
        await page.getByRole('switch', { name: 'Full screen' }).click();
        await choose(page, 'Aspect ratio', '21:9');
        await choose(page, 'Performance overlay', 'Full');
        await page.getByRole('switch', { name: 'Shader cache on disk' }).click();
        await savedWith(page, {
          'display.fullscreen': false,
          'display.aspect': '21:9',
          'smoothness.hud': 'full',
          'advanced.diskShaderCache': false,
          preset: 'bilanciato',
        });
        await choose(page, 'Anisotropic filtering', '8x');
        await savedWith(page, { 'image.anisotropy': '8x', preset: 'personalizzato' });
      },
    );
  });

  it('warns about missing DLSS only once the component state says so', async () => {
    for (const dlssInstalled of [false, true]) {
      await withShell(
        {
          settings: { engine: 'native', 'image.upscaler': 'fsr3', 'smoothness.frameGen': 'dlss' },
          answers: { components_status: { dlssInstalled } },
          hold: ['components_status'],
        },
        async (page, tab) => {
          await page.locator('.tower .row', { hasText: 'Graphics' }).click();
          await group(page, 'Upscaler').waitFor();
          // The page has asked and waits for the answer.
          await page.waitForFunction(() =>
            window.__QV_CALLS__.some((c) => c.command === 'components_status'),
          );
          assert.equal(await page.locator('.aside.warn').count(), 0);
          await tab.release('components_status');
          if (!dlssInstalled) {
            await page.locator('.aside.warn', { hasText: 'DLSS is not on this PC yet' }).waitFor();
          } else {
            // The answer is handled in the promise jobs after the release, done before the next frame.
            await page.evaluate(() => new Promise((frame) => requestAnimationFrame(frame)));
            assert.equal(await page.locator('.aside.warn').count(), 0);
          }
        },
      );
    }
  });
});

describe('Controls and Audio pages', () => {
  it('lists pads by their slot and edits the match and audio settings', async () => {
    await withPage(
      '?page=controlli',
      async (page) => {
        await page.locator('h1', { hasText: 'Controls' }).waitFor();
        await page.getByText('No controller found').waitFor();
        await page.evaluate(() => {
          const pad = (index, id, buttons) => ({
            index,
            id,
            connected: true,
            axes: [0, 0, 0, 0],
            buttons: Array.from({ length: buttons }, () => ({ pressed: false, value: 0 })),
          });
          window.__QV_PADS__ = [
            pad(0, 'Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e Product: 02fd)', 17),
            null,
            pad(2, 'Wireless Controller (STANDARD GAMEPAD Vendor: 054c Product: 0ce6)', 18),
          ];
        });
        await page.locator('.pad').nth(1).waitFor();
        const rows = await page.locator('.pad').evaluateAll((pads) =>
          pads.map((p) =>
            p.innerText
              .split('\n')
              .map((t) => t.trim())
              .filter(Boolean),
          ),
        );
        assert.deepEqual(rows, [
          ['P1', 'Xbox Wireless Controller', '17 buttons'],
          ['P3', 'Wireless Controller', '18 buttons'],
        ]);
        await choose(page, 'Players', '3');
        assert.equal((await checked(page, 'Players')).trim(), '3');
        await page.screenshot({ path: join(shots, 'controls.png') });
        await page.evaluate(
          () =>
            (window.__QV_PADS__ = [
              null,
              null,
              { index: 2, id: 'Pad', connected: false, axes: [], buttons: [] },
            ]),
        );
        await page.getByText('No controller found').waitFor();

        await page.locator('.tower .row', { hasText: 'Audio' }).click();
        await page.locator('h1', { hasText: 'Audio' }).waitFor();
        const volume = page.locator('.slider', { hasText: 'Volume' });
        assert.equal((await volume.locator('output').textContent()).trim(), '80%');
        await volume.locator('input').focus();
        await page.keyboard.press('End');
        assert.equal((await volume.locator('output').textContent()).trim(), '100%');
        assert.equal((await checked(page, 'Audio output')).trim(), 'Automatic (recommended)');
        await page.screenshot({ path: join(shots, 'audio.png') });
      },
      {
        initScript: {
          fn: () => {
            window.__QV_PADS__ = [];
            navigator.getGamepads = () => window.__QV_PADS__;
          },
        },
      },
    );
  });
});

describe('Online page', () => {
  it('filters rooms by version, asks a password in a confined dialog, joins and hosts', async () => {
    await withPage('?page=online&online=1', async (page) => {
      await page.locator('h1', { hasText: 'Online' }).waitFor();
      const names = () => page.locator('.room .name').allTextContents();
      await page.locator('.room').first().waitFor();
      assert.deepEqual(await names(), ['Thursday Grand Prix', 'Booster Course Pass tour']);
      // Installed and signed in: steps 1 to 3 done, Play online available.
      assert.equal(await page.locator('.step.done').count(), 3);
      await page.getByText('Version 1.10.6 is on this PC.').waitFor();

      await page.getByLabel('Version 4.0.1 only').uncheck();
      assert.deepEqual(await names(), [
        'Thursday Grand Prix',
        'Booster Course Pass tour',
        'Old version',
      ]);
      const old = page.locator('.room', { hasText: 'Old version' });
      assert.equal(await old.locator('.version.mismatch').textContent(), '3.0.4');
      assert.equal(await old.getByRole('button', { name: 'Join' }).isDisabled(), true);
      await page.screenshot({ path: join(shots, 'online-rooms.png') });

      // The protected room opens the dialog; focus stays in it; an empty Join keeps it open.
      const locked = page.locator('.room', { hasText: 'Booster Course Pass tour' });
      await locked.getByRole('button', { name: 'Join' }).click();
      const dialog = page.getByRole('dialog', { name: 'Room password' });
      await dialog.waitFor();
      assert.equal(
        await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Password',
      );
      await dialog.getByRole('button', { name: 'Join' }).click();
      await dialog.waitFor();
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press('ArrowDown');
        assert.equal(
          await page.evaluate(() => document.activeElement.closest('[role="dialog"]') !== null),
          true,
        );
      }
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.equal(
        await page.locator('h1', { hasText: 'Online' }).count(),
        1,
        'Escape closed only the dialog',
      );

      // A password typed for one room is kept for it while the page stays open.
      await locked.getByRole('button', { name: 'Join' }).click();
      await dialog.getByLabel('Password').fill('kart');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await locked.getByRole('button', { name: 'Join' }).click();
      assert.equal(await dialog.getByLabel('Password').inputValue(), 'kart');
      await page.screenshot({ path: join(shots, 'online-password.png') });
      await dialog.getByRole('button', { name: 'Join' }).click();
      // Joining opens the Play page and the race starts.
      await page.locator('.tower .row.active', { hasText: 'Play' }).waitFor();
      await page.locator('.tower', { hasText: 'Emulator' }).waitFor();
      await page.locator('h2', { hasText: 'On track' }).waitFor({ timeout: 60000 });
    });
  });

  it('opens a room and shows the hosting line; a full room cannot be joined; a new room clears the typed password', async () => {
    const room = (id, name, players, hasPassword) => ({
      id,
      name,
      description: '<b>not bold</b>',
      owner: 'Owner',
      address: `192.0.2.${id}`,
      port: 24872,
      players,
      maxPlayers: 8,
      hasPassword,
      game: 'Mario Kart 8 Deluxe',
      gameVersion: null,
    });
    await withShell(
      {
        answers: {
          list_rooms: [
            room('1', 'First', 2, true),
            room('2', 'Second', 3, true),
            room('3', 'Full', 8, false),
          ],
          room_status: { hosting: false, address: null, port: null },
          host_room: {
            address: '192.168.1.23',
            port: 24872,
            upnp: 'Port opened on the router (UPnP)',
          },
          components_status: { onlineEngine: null, onlineDownloadMb: 42 },
        },
      },
      async (page, tab) => {
        await page.locator('.tower .row', { hasText: 'Online' }).click();
        await page.locator('.room').first().waitFor();
        const full = page.locator('.room', { hasText: 'Full' });
        assert.equal(await full.getByRole('button', { name: 'Join' }).isDisabled(), true);
        assert.equal(await full.locator('.version').textContent(), '?');
        assert.equal(await full.locator('.owner').textContent(), 'Owner — <b>not bold</b>');
        assert.equal(await page.locator('.room b').count(), 0);

        await page
          .locator('.room', { hasText: 'First' })
          .getByRole('button', { name: 'Join' })
          .click();
        const dialog = page.getByRole('dialog', { name: 'Room password' });
        await dialog.getByLabel('Password').fill('secret-one');
        await dialog.getByRole('button', { name: 'Cancel' }).click();
        await page
          .locator('.room', { hasText: 'Second' })
          .getByRole('button', { name: 'Join' })
          .click();
        assert.equal(await dialog.getByLabel('Password').inputValue(), '');
        await dialog.getByLabel('Password').fill('secret-two');
        await dialog.getByLabel('Password').press('Enter');
        await page.locator('.tower .row.active', { hasText: 'Play' }).waitFor();
        const launches = await calls(page, 'launch');
        assert.deepEqual(launches, [
          { engine: 'compat', room: { address: '192.0.2.2', port: 24872, password: 'secret-two' } },
        ]);
        // The settings were saved, with the Emulator engine, before the launch.
        const order = await commandOrder(page);
        const launchAt = order.indexOf('launch');
        assert.equal(order[launchAt - 1], 'save_settings');
        assert.equal((await lastSaved(page)).engine, 'compat');

        await page.locator('.tower .row', { hasText: 'Online' }).click();
        // The room name typed just now is saved before host_room reads it.
        await page.getByLabel('Room name').fill('Friday Cup');
        await page.getByRole('button', { name: 'Open the room' }).click();
        await page.locator('.hosting', { hasText: 'Room open on 192.168.1.23:24872' }).waitFor();
        await page.getByText('Port opened on the router (UPnP)').waitFor();
        const order2 = await commandOrder(page);
        assert.equal(order2[order2.indexOf('host_room') - 1], 'save_settings');
        assert.equal((await lastSaved(page)).online.roomName, 'Friday Cup');
        assert.ok(
          (await toasts(page)).some((t) =>
            t.includes('Room open. Start the game and choose Wireless Play.'),
          ),
        );
        await page.screenshot({ path: join(shots, 'online-hosting.png') });
        await page.getByRole('button', { name: 'Close the room' }).click();
        await page.getByRole('button', { name: 'Open the room' }).waitFor();
      },
    );
  });

  it('warns about an invalid driver name and sends nothing', async () => {
    await withPage('?page=online', async (page) => {
      await page.locator('.room').first().waitFor();
      const name = page.getByLabel('Driver name');
      await name.fill('Pilotà');
      assert.match(await name.getAttribute('class'), /bad/);
      await page
        .locator('.room', { hasText: 'Thursday' })
        .getByRole('button', { name: 'Join' })
        .click();
      await page.getByRole('button', { name: 'Open the room' }).click();
      await page.locator('.toast', { hasText: 'Pick a driver name first' }).nth(1).waitFor();
      const shown = await toasts(page);
      assert.equal(shown.filter((t) => t.includes('Pick a driver name first')).length, 2);
      assert.equal(await page.locator('.hosting').count(), 0);
      await name.fill('x'.repeat(30));
      assert.equal((await name.inputValue()).length, 20);
    });
  });

  it('installs Ryujinx Corvalis with its progress', async () => {
    await withPage('?page=online', async (page) => {
      await page.locator('h1', { hasText: 'Online' }).waitFor();
      await page.getByText('(42 MB, checked by SHA-256)').waitFor();
      await page
        .locator('.banner')
        .count()
        .then((n) => assert.equal(n, 0));
      assert.equal(await page.getByRole('button', { name: 'Sign in' }).isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: 'Play online' }).isDisabled(), true);
      await page.getByRole('button', { name: 'Download' }).click();
      await page.getByRole('button', { name: 'Downloading…' }).waitFor();
      const bar = page.getByRole('progressbar', { name: 'Download' });
      await bar.waitFor();
      await page.getByText(/Downloading: \d+%/).waitFor();
      await page.screenshot({ path: join(shots, 'online-install.png') });
      await page.getByText('Version 1.10.6 is on this PC.').waitFor({ timeout: 60000 });
      assert.equal(await bar.count(), 0);
      assert.ok((await toasts(page)).includes('Ryujinx Corvalis is ready'));
      assert.equal(await page.getByRole('button', { name: 'Play online' }).isDisabled(), false);
    });
  });
});

// Holds the page's clock (installed by page.clock.install) where it is now, or a moment later.
// The page's clock runs on between reading it and pausing it, and a pause at a time gone by is
// refused, so a busy machine may need another try.
const pauseClock = async (page) => {
  for (;;) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 20));
      return;
    } catch (error) {
      if (!String(error).includes('to the past')) throw error;
    }
  }
};

describe('Online page beside another installation', () => {
  // The page follows its own component's installation only: another one, started on the System
  // page, shows nothing here, and another component's end leaves its own download going. The
  // sample backend's clock is held while each is checked, so neither installation can end first.
  it('shows neither the Native engine download nor its end as its own', async () => {
    const tab = await newPage(env);
    const { page } = tab;
    try {
      await page.clock.install();
      await page.goto(`${env.server.url}/?page=sistema`);
      await page.evaluate(() => {
        window.__ended = [];
        window.addEventListener('component://done', (e) => window.__ended.push(e.detail.name));
      });
      const native = page.locator('[data-component="native"]');
      await native.getByRole('button', { name: 'Download from GitHub' }).click();
      await native.getByRole('progressbar').waitFor();
      await pauseClock(page);
      await page.locator('.tower .row', { hasText: 'Online' }).click();
      await page.locator('h1', { hasText: 'Online' }).waitFor();
      const download = page.locator('.step').first().locator('button.primary');
      assert.equal(await download.textContent(), 'Download');
      assert.equal(await page.getByRole('progressbar').count(), 0);
      assert.deepEqual(await page.evaluate(() => window.__ended), [], 'the Native engine ended');

      await page.clock.resume();
      await page.waitForFunction(() => window.__ended.includes('native'));
      await download.click();
      await page.getByRole('progressbar', { name: 'Download' }).waitFor();
      await pauseClock(page);
      await page.evaluate(() =>
        window.dispatchEvent(
          new CustomEvent('component://done', { detail: { ok: true, name: 'dlss' } }),
        ),
      );
      assert.equal(await download.textContent(), 'Downloading…');
      assert.equal(await page.getByRole('progressbar', { name: 'Download' }).count(), 1);
      assert.deepEqual(await page.evaluate(() => window.__ended), ['native', 'dlss']);
      await page.clock.resume();
      await page.getByText('Version 1.10.6 is on this PC.').waitFor({ timeout: 60000 });
      assert.ok((await toasts(page)).includes('Ryujinx Corvalis is ready'));
      assert.deepEqual(tab.violations, []);
    } finally {
      await tab.close();
    }
  });
});

describe('Online page beside another installation, with the backend answers', () => {
  it('leaves the installation that runs followed when its own start is refused', async () => {
    await withShell(
      {
        answers: {
          components_status: {
            nativeVersion: '0.2.4',
            nativeEngine: null,
            nativeDownloadMb: 213,
            nativeDownloadable: true,
            onlineEngine: null,
            onlineDownloadMb: 42,
          },
          list_rooms: [],
          room_status: { hosting: false, address: null, port: null },
          install_component: null,
        },
      },
      async (page, tab) => {
        await page.locator('.tower .row', { hasText: 'System' }).click();
        await page.getByRole('button', { name: 'Download from GitHub' }).click();
        await tab.emit('prepare://step', {
          id: 'native-engine',
          label: 'Native engine',
          state: 'running',
          detail: 'Checking',
          progress: 0.4,
        });
        const native = page.locator('[data-component="native"] [role=progressbar]');
        await native.waitFor();
        await page.locator('.tower .row', { hasText: 'Online' }).click();
        await tab.configure({
          answers: { install_component: { error: 'Another preparation is running' } },
        });
        const download = page.locator('.step').first().locator('button.primary');
        await download.click();
        await page.locator('.toast', { hasText: 'Another preparation is running' }).waitFor();
        assert.equal(await download.textContent(), 'Download');
        assert.equal(await page.getByRole('progressbar').count(), 0);
        await page.locator('.tower .row', { hasText: 'System' }).click();
        await native.waitFor();
        assert.equal(await native.getAttribute('aria-valuenow'), '40');
      },
    );
  });
});

describe('Online page with the backend answers', () => {
  it('shows an earlier hosted room, follows the account after the client closes and keeps rooms on a list error', async () => {
    const room = {
      id: '9',
      name: 'Evening Cup',
      description: '',
      owner: 'Sam',
      address: '192.0.2.9',
      port: 24872,
      players: 1,
      maxPlayers: 8,
      hasPassword: false,
      game: 'Mario Kart 8 Deluxe',
      gameVersion: '4.0.1',
    };
    await withShell(
      {
        answers: {
          list_rooms: [room],
          room_status: { hosting: true, address: '192.168.1.5', port: 24872 },
          components_status: {
            onlineEngine: '/o',
            onlineVersion: '1.2',
            onlineDownloadMb: 42,
            corvalisSignedIn: false,
          },
        },
      },
      async (page, tab) => {
        await page.locator('.tower .row', { hasText: 'Online' }).click();
        await page.locator('.hosting', { hasText: 'Room open on 192.168.1.5:24872' }).waitFor();
        assert.equal(await page.locator('.hosting .upnp').count(), 0);
        await page.getByRole('button', { name: 'Sign in' }).click();
        await page
          .locator('.toast', { hasText: 'In Ryujinx Corvalis open Settings > Corvalis' })
          .waitFor();
        assert.equal(await page.locator('.step.done').count(), 1);
        await tab.configure({
          answers: {
            components_status: { onlineEngine: '/o', onlineVersion: '1.2', corvalisSignedIn: true },
          },
        });
        await tab.emit('online://closed', null);
        await page.getByRole('button', { name: 'Change account' }).waitFor();
        assert.equal(await page.locator('.step.done').count(), 3);
        // Another component's end is not this page's business.
        await tab.emit('component://done', { ok: false, name: 'dlss', message: 'Build failed' });
        // The page's own component after it: once its toast shows, the other one was handled.
        await tab.emit('component://done', {
          ok: false,
          name: 'online',
          message: 'Checksum mismatch',
        });
        await page.locator('.toast', { hasText: 'Checksum mismatch' }).waitFor();
        assert.equal(
          (await toasts(page)).some((t) => t.includes('Build failed')),
          false,
        );

        await tab.configure({ answers: { list_rooms: { error: 'timed out' } } });
        await page.getByRole('button', { name: 'Refresh' }).click();
        await page.getByText('List not available: timed out').waitFor();
        assert.deepEqual(await page.locator('.room .name').allTextContents(), ['Evening Cup']);
      },
    );
  });
  it('sends a change still waiting to be saved before it opens the online client', async () => {
    await withShell(
      {
        answers: {
          list_rooms: [],
          room_status: { hosting: false, address: null, port: null },
          components_status: { onlineEngine: '/o', onlineVersion: '1.2', corvalisSignedIn: true },
        },
      },
      async (page) => {
        await page.locator('.tower .row', { hasText: 'Online' }).click();
        await page.getByRole('button', { name: 'Change account' }).waitFor();
        // Typed just now: the autosave has not run yet when the button is pressed.
        await page.getByLabel('Room name').fill('Sunday Cup');
        await page.getByRole('button', { name: 'Change account' }).click();
        await page.waitForFunction(() =>
          window.__QV_CALLS__.some((c) => c.command === 'open_online_client'),
        );
        const order = await commandOrder(page);
        const openAt = order.indexOf('open_online_client');
        assert.equal(order[openAt - 1], 'save_settings');
        const saves = await calls(page, 'save_settings');
        assert.equal(
          saves[order.slice(0, openAt).filter((c) => c === 'save_settings').length - 1].settings
            .online.roomName,
          'Sunday Cup',
        );
      },
    );
  });
});

describe('System page with the backend answers', () => {
  it('says why an installation was refused and frees the buttons again', async () => {
    await withShell(
      {
        answers: {
          components_status: {
            nativeVersion: '0.2.4',
            nativeEngine: null,
            nativeDownloadMb: 213,
            nativeDownloadable: true,
            dlssInstalled: false,
            dlssBuildable: false,
            onlineEngine: null,
            onlineDownloadMb: 42,
          },
          install_component: { error: 'Another preparation is running' },
          read_log: { error: 'No log' },
        },
      },
      async (page) => {
        await page.locator('.tower .row', { hasText: 'System' }).click();
        const download = page.getByRole('button', { name: 'Download from GitHub' });
        await download.click();
        await page.locator('.toast', { hasText: 'Another preparation is running' }).waitFor();
        assert.equal(await download.isDisabled(), false);
        assert.equal((await page.locator('.launcher-log').textContent()).trim(), '—');
        // An NVIDIA card whose DLSS cannot be built here: the yellow note, no button.
        await page.getByText('Not available from the app on this system.').waitFor();
        assert.equal(await page.getByRole('button', { name: 'Download and build' }).count(), 0);
      },
    );
  });
});

describe('System page and toasts, the small things', () => {
  it('leaves out sizes and refresh rates that the backend does not know', async () => {
    const tab = await openWithShell(env, {
      settings: storedSettings({ setupDone: true }),
      system: {
        ...rtxSystem,
        displays: [
          { width: 1920, height: 1080, refreshHz: 0 },
          { width: 2560, height: 1440, refreshHz: 144 },
        ],
      },
      answers: {
        save_settings: null,
        read_log: '',
        components_status: {
          nativeVersion: '0.2.4',
          nativeEngine: null,
          nativeDownloadMb: 0,
          nativeDownloadable: false,
          dlssInstalled: false,
          dlssVersion: '310.2',
          dlssDownloadMb: 0,
          dlssBuildable: false,
          onlineVersion: '1.10.6',
          onlineEngine: null,
          onlineDownloadMb: 0,
          corvalisSignedIn: false,
        },
      },
    });
    try {
      const { page } = tab;
      await page.locator('.tower .row', { hasText: 'System' }).click();
      await page.locator('.card.native .desc', { hasText: 'v0.2.4' }).waitFor();
      const descriptions = await page.locator('.cards .desc').allTextContents();
      assert.deepEqual(
        descriptions.map((d) => d.trim()),
        [
          'Lumenforge v0.2.4, from its GitHub releases page. The preparation then recompiles the game on your PC.',
          "DLSS SDK 310.2 from NVIDIA's public DLSS repository, built on this PC for the Native engine. NVIDIA's files stay on this PC and are never shared.",
          'Version 1.10.6 from the Corvalis team: the emulator that plays online on the Corvalis Network.',
        ],
      );
      const screens = await page.locator('.facts.pc dd').allTextContents();
      assert.ok(
        screens.some((d) => d.trim() === '1920×1080'),
        screens.join(' | '),
      );
      assert.ok(
        screens.some((d) => d.trim() === '2560×1440 at 144 Hz'),
        screens.join(' | '),
      );
      assert.doesNotMatch(await page.locator('#page').textContent(), /\(0 MB\)|at 0 Hz/);
      assert.deepEqual(tab.violations, []);
    } finally {
      await tab.close();
    }
  });

  it("shows toasts clear of the buttons of the page, and the version filter in the page's look", async () => {
    await withPage('?page=online&online=1', async (page) => {
      await page.getByRole('button', { name: 'Open the room' }).click();
      await page.locator('.toast', { hasText: 'Room open.' }).waitFor();
      // Every button of the page, brought to the bottom of the page's area where the toasts are,
      // shares no pixel with a toast.
      const overlaps = await page.evaluate(() => {
        const hidden = [];
        const toasts = [...document.querySelectorAll('.toast')].map((t) =>
          t.getBoundingClientRect(),
        );
        for (const button of document.querySelectorAll('#page button')) {
          button.scrollIntoView({ block: 'end' });
          const b = button.getBoundingClientRect();
          if (b.width === 0) continue;
          if (
            toasts.some(
              (t) => b.left < t.right && t.left < b.right && b.top < t.bottom && t.top < b.bottom,
            )
          ) {
            hidden.push(button.textContent.trim());
          }
        }
        return hidden;
      });
      assert.deepEqual(overlaps, []);
      await page.screenshot({ path: join(shots, 'online-toast.png') });

      const filter = page.getByLabel('Version 4.0.1 only');
      const look = () =>
        filter.evaluate((box) => ({
          appearance: getComputedStyle(box).appearance,
          ground: getComputedStyle(box).backgroundColor,
        }));
      const on = await look();
      assert.equal(on.appearance, 'none', "not the browser's own checkbox");
      await filter.uncheck();
      // The box's colour eases to the other one: wait until it has left the checked one.
      await page
        .waitForFunction(
          ([box, before]) => getComputedStyle(box).backgroundColor !== before,
          [await filter.elementHandle(), on.ground],
        )
        .catch(() => {});
      assert.notEqual((await look()).ground, on.ground, 'checked and unchecked look different');
    });
  });
});

describe('Mods page', () => {
  it('lists the mods, holds a switch while its call runs and turns it back on a failure', async () => {
    const mods = [
      {
        name: 'Kart HD textures',
        path: '/m/a',
        enabled: true,
        kinds: ['romfs', 'exefs'],
        size: 1_000_000_000,
      },
      { name: '<i>Menus</i>', path: '/m/b', enabled: false, kinds: ['romfs'], size: 400_000 },
    ];
    await withShell(
      {
        answers: {
          list_mods: mods,
          mods_folder: '/data/mods',
          open_folder: { error: 'No file opener' },
        },
        hold: ['set_mod_enabled'],
      },
      async (page, tab) => {
        await page.locator('.tower .row', { hasText: 'Mods' }).click();
        await page.locator('.mod').nth(1).waitFor();
        assert.deepEqual(await page.locator('.mod .kinds').allTextContents(), [
          'romfs, exefs, 1.0 GB',
          'romfs, 1 MB',
        ]);
        assert.deepEqual(await page.locator('.mod .name').allTextContents(), [
          'Kart HD textures',
          '<i>Menus</i>',
        ]);
        assert.equal(await page.locator('.mod i').count(), 0);
        assert.equal(await page.locator('.folder').textContent(), '/data/mods');
        const hd = page.getByRole('switch', { name: 'Kart HD textures' });
        await hd.click();
        assert.equal(await hd.getAttribute('aria-checked'), 'false');
        assert.equal(await hd.isDisabled(), true, 'held while the call runs');
        await tab.configure({ answers: { set_mod_enabled: { error: 'Invalid name' } } });
        await tab.release('set_mod_enabled');
        await page
          .locator('.toast', { hasText: 'Could not change the mod: Invalid name' })
          .waitFor();
        assert.equal(await hd.getAttribute('aria-checked'), 'true');
        assert.equal(await hd.isDisabled(), false);
        const menus = page.getByRole('switch', { name: '<i>Menus</i>' });
        await menus.click();
        await tab.configure({ answers: { set_mod_enabled: null } });
        await tab.release('set_mod_enabled');
        // Freed once the answer is in.
        await page.locator('[role="switch"][aria-label="<i>Menus</i>"]:enabled').waitFor();
        assert.equal(await menus.getAttribute('aria-checked'), 'true');
        assert.deepEqual(await calls(page, 'set_mod_enabled'), [
          { name: 'Kart HD textures', enabled: false },
          { name: '<i>Menus</i>', enabled: true },
        ]);
        await page.getByRole('button', { name: 'Open the folder' }).click();
        await page.locator('.toast', { hasText: 'Folder not opened: No file opener' }).waitFor();
        await page.screenshot({ path: join(shots, 'mods.png') });
      },
    );
  });

  it('keeps the empty list and says why when the mods cannot be read', async () => {
    await withShell(
      { answers: { mods_folder: '/data/mods', list_mods: { error: 'Permission denied' } } },
      async (page, tab) => {
        await page.locator('.tower .row', { hasText: 'Mods' }).click();
        await page
          .locator('.toast', { hasText: 'Mods could not be read: Permission denied' })
          .waitFor();
        await page.getByText('No mods installed.').waitFor();
      },
    );
  });
});

describe('System page', () => {
  it('shows the facts, the component cards, both logs and the languages; prepares again', async () => {
    await withPage('?page=sistema', async (page) => {
      await page.locator('h1', { hasText: 'System' }).waitFor();
      await page.getByText('Intel Core Ultra 7 265K, 20 threads').waitFor();
      await page.getByText('NVIDIA GeForce RTX 5070 Ti, driver 621.01').waitFor();
      await page.getByText('2560×1440 at 240 Hz').waitFor();
      assert.equal((await checked(page, 'Interface')).trim(), 'Automatic (English)');
      await page.getByRole('button', { name: 'Download from GitHub' }).waitFor();
      assert.equal(
        await page.getByRole('button', { name: 'Download and build' }).isDisabled(),
        true,
      );
      await page.getByText('The Native engine comes first.').waitFor();
      await page.locator('.launcher-log', { hasText: 'Quorvan launcher started' }).waitFor();
      assert.equal(
        (await page.locator('.engine-log').textContent()).trim(),
        'No messages yet: start the game to see them here.',
      );
      await emit(page, 'engine://log', '[compat] <script>line</script>');
      await page.locator('.engine-log', { hasText: '<script>line</script>' }).waitFor();

      // Installing the Native engine: all buttons held, progress shown, then the card turns green.
      await page.getByRole('button', { name: 'Download from GitHub' }).click();
      await page.getByRole('progressbar', { name: 'Native engine' }).waitFor();
      assert.equal(
        await page.locator('.card.corvalis').getByRole('button', { name: 'Download' }).isDisabled(),
        true,
      );
      await page.locator('.card.native.present').waitFor({ timeout: 60000 });
      assert.ok((await toasts(page)).includes('Native engine installed'));
      assert.equal(
        await page.getByRole('button', { name: 'Download and build' }).isDisabled(),
        false,
      );
      await page.locator('main').evaluate((m) => m.scrollTo(0, 600));
      await page.screenshot({ path: join(shots, 'system-components.png') });

      // Italian interface at once.
      await choose(page, 'Interface', 'Italiano');
      await page.locator('h1', { hasText: 'Sistema' }).waitFor();
      assert.equal(await page.locator('.languages').getAttribute('lang'), 'it');

      await page.getByRole('button', { name: 'Prepara di nuovo il gioco' }).click();
      await page.locator('.tower').waitFor({ state: 'detached' });
    });
  });
});

describe('Italian', () => {
  const pages = [
    ['grafica', 'Grafica', 'Risoluzione interna'],
    ['controlli', 'Controlli', 'Collegati ora'],
    ['audio', 'Audio', 'Uscita audio'],
    ['online', 'Online', 'Il tuo pilota'],
    ['mod', 'Mod', 'Apri la cartella'],
    ['sistema', 'Sistema', 'Componenti da scaricare'],
  ];
  it('every page speaks Italian', async () => {
    await withPage('?page=home&lang=it', async (page) => {
      await page.locator('.tower').waitFor();
      for (const [id, title, text] of pages) {
        await page.locator('.tower .row', { hasText: title }).first().click();
        await page.locator('section.page h1', { hasText: title }).waitFor();
        await page.getByText(text, { exact: false }).first().waitFor();
        await page.waitForTimeout(300);
        await page.screenshot({ path: join(shots, `it-${id}.png`) });
      }
      // The System page is the last one shown: its automatic choice names the system's language.
      assert.equal(
        (await group(page, 'Interfaccia').getByRole('radio').first().textContent()).trim(),
        'Automatica (Italiano)',
      );
    });
  });
});
