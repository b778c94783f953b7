// What comes from outside, in Chromium against a fake shell: lists that repeat what looks like an
// identity (graphics cards of one name, a mod in both of its folders, rooms with one id or none)
// show every entry and keep updating; long texts without a space stay inside their boxes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openBrowser } from './browser.mjs';
import { linuxSystem, openWithShell, storedSettings, withSetUpShell } from './fake-shell.mjs';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => env?.close());

// A set-up page on a fake shell with the given machine facts and answers.
const withShell = (options, body) => withSetUpShell(env, options, body);

const open = async (page, section) => {
  await page.locator('.tower .row', { hasText: section }).click();
  await page.locator('#page h1', { hasText: section }).waitFor({ timeout: 60000 });
};

const components = {
  nativeVersion: '0.2.4',
  nativeEngine: null,
  nativeDownloadMb: 213,
  nativeDownloadable: true,
  dlssInstalled: false,
  dlssVersion: '310.2',
  dlssDownloadMb: 73,
  dlssBuildable: false,
  onlineVersion: '1.10.6',
  onlineEngine: null,
  onlineDownloadMb: 42,
  corvalisSignedIn: false,
};
const room = (id, name, extra = {}) => ({
  id,
  name,
  description: '',
  owner: 'Owner',
  address: '192.0.2.1',
  port: 24872,
  players: 1,
  maxPlayers: 8,
  hasPassword: false,
  game: 'Mario Kart 8 Deluxe',
  gameVersion: '4.0.1',
  ...extra,
});

// Where the text of each element matching `selector` is drawn (or only its last `lastChars`
// characters): its own extent, cut by every ancestor up to `.shell` that clips its overflow. Text
// that runs out of a clipping box is not drawn past it; text that spills out of a box that does not
// clip is.
const drawnText = (page, selector, lastChars = 0) =>
  page.locator(selector).evaluateAll(
    (elements, lastChars) =>
      elements.map((element) => {
        const range = document.createRange();
        let from = element;
        if (lastChars > 0) {
          const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
          let last = null;
          while (walker.nextNode()) last = walker.currentNode;
          range.setStart(last, last.length - lastChars);
          range.setEnd(last, last.length);
          from = last.parentElement;
        } else {
          range.selectNodeContents(element);
        }
        const box = range.getBoundingClientRect();
        let { left, right, top, bottom } = box;
        for (let at = from; at && !at.matches('.shell'); at = at.parentElement) {
          const style = getComputedStyle(at);
          if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
          const clip = at.getBoundingClientRect();
          left = Math.max(left, clip.left);
          right = Math.min(right, clip.right);
          top = Math.max(top, clip.top);
          bottom = Math.min(bottom, clip.bottom);
        }
        return { left, right, top, bottom, full: { left: box.left, right: box.right } };
      }),
    lastChars,
  );
const boxOf = (page, selector) =>
  page
    .locator(selector)
    .first()
    .evaluate((element) => element.getBoundingClientRect().toJSON());

describe('lists with repeated keys', () => {
  it('shows two graphics cards of one model and two cards named by their vendor, and the System page opens', async () => {
    const gpu = (name, vendor) => ({ name, vendor, vramMb: 8192, driver: null });
    const system = {
      ...linuxSystem,
      gpus: [
        gpu('AMD Radeon RX 7800 XT', 'amd'),
        gpu('AMD Radeon RX 7800 XT', 'amd'),
        gpu('GPU 10de', 'nvidia'),
        gpu('GPU 10de', 'nvidia'),
      ],
    };
    await withShell(
      {
        system,
        answers: { read_log: '', components_status: components, list_mods: [], mods_folder: '/m' },
      },
      async (page) => {
        await page.locator('.tower').waitFor();
        await open(page, 'System');
        const cards = await page.locator('.facts.pc dt', { hasText: 'Graphics card' }).count();
        assert.equal(cards, 4);
        assert.deepEqual((await page.locator('.facts.pc dd').allTextContents()).slice(3, 7), [
          'AMD Radeon RX 7800 XT',
          'AMD Radeon RX 7800 XT',
          'GPU 10de',
          'GPU 10de',
        ]);
        // The page goes as it came: the next section opens.
        await open(page, 'Mods');
      },
    );
  });

  it('shows a mod that is in both its folders twice and switches each copy on its own', async () => {
    const mod = (enabled, size) => ({
      name: 'Kart HD',
      path: `/data/${enabled ? 'load' : 'load-disabled'}/0100152000022000/Kart HD`,
      enabled,
      kinds: ['romfs'],
      size,
    });
    await withShell(
      {
        answers: {
          list_mods: [mod(true, 5_000_000), mod(false, 7_000_000)],
          mods_folder: '/data/mods',
        },
        hold: ['set_mod_enabled'],
      },
      async (page, tab) => {
        await page.locator('.tower').waitFor();
        await open(page, 'Mods');
        await page.locator('.mod').nth(1).waitFor();
        assert.deepEqual(await page.locator('.mod .kinds').allTextContents(), [
          'romfs, 5 MB',
          'romfs, 7 MB',
        ]);
        const switches = page.getByRole('switch', { name: 'Kart HD' });
        // Turning the disabled copy on holds that switch alone.
        await switches.nth(1).click();
        assert.deepEqual(
          await switches.evaluateAll((all) =>
            all.map((s) => [s.getAttribute('aria-checked'), s.closest('fieldset').disabled]),
          ),
          [
            ['true', false],
            ['true', true],
          ],
        );
        await tab.release('set_mod_enabled');
        await page.locator('fieldset:disabled').waitFor({ state: 'detached' });
        assert.deepEqual(await tab.calls('set_mod_enabled').then((c) => c.map((x) => x.args)), [
          { name: 'Kart HD', enabled: true },
        ]);
        // The list still follows the folder.
        await tab.configure({ answers: { list_mods: [mod(true, 5_000_000)] } });
        await page.getByRole('button', { name: 'Refresh' }).click();
        await page.locator('.mod').nth(1).waitFor({ state: 'detached' });
        assert.equal(await page.locator('.mod').count(), 1);
      },
    );
  });

  it('lists two rooms with one id and two without one, keeps refreshing, and offers a password to its own room only', async () => {
    const rooms = [
      room('7', 'Twin A', { address: '192.0.2.7' }),
      room('7', 'Twin B', { address: '192.0.2.8' }),
      room('', 'Nameless A', { address: '192.0.2.20', hasPassword: true }),
      room('', 'Nameless B', { address: '192.0.2.21', hasPassword: true }),
    ];
    await withShell(
      {
        answers: {
          list_rooms: rooms,
          room_status: { hosting: false, address: null, port: null },
          components_status: {},
        },
      },
      async (page, tab) => {
        await page.locator('.tower').waitFor();
        await open(page, 'Online');
        const names = () => page.locator('.room .name').allTextContents();
        await page.locator('.room').nth(3).waitFor();
        assert.deepEqual(await names(), ['Twin A', 'Twin B', 'Nameless A', 'Nameless B']);
        const refresh = page.locator('button.refresh');
        assert.equal((await refresh.textContent()).trim(), 'Refresh');

        // A refresh with the twins gone, then one with them back.
        await tab.configure({ answers: { list_rooms: rooms.slice(2) } });
        await refresh.click();
        await page.locator('.room', { hasText: 'Twin A' }).waitFor({ state: 'detached' });
        assert.deepEqual(await names(), ['Nameless A', 'Nameless B']);
        await tab.configure({ answers: { list_rooms: [...rooms].reverse() } });
        await refresh.click();
        await page.locator('.room').nth(3).waitFor();
        assert.deepEqual(await names(), ['Nameless B', 'Nameless A', 'Twin B', 'Twin A']);
        await page.locator('button.refresh:enabled', { hasText: 'Refresh' }).waitFor();

        // The password typed for one room without an id is not offered to the other.
        const dialog = page.getByRole('dialog', { name: 'Room password' });
        await page
          .locator('.room', { hasText: 'Nameless A' })
          .getByRole('button', { name: 'Join' })
          .click();
        await dialog.getByLabel('Password').fill('only-for-a');
        await dialog.getByRole('button', { name: 'Cancel' }).click();
        await page
          .locator('.room', { hasText: 'Nameless B' })
          .getByRole('button', { name: 'Join' })
          .click();
        assert.equal(await dialog.getByLabel('Password').inputValue(), '');
      },
    );
  });

  it('shows repeated folder candidates and DLC packages of the wizard and goes on reading folders', async () => {
    const dlc = {
      path: '/g/a/dlc.nsp',
      fileName: 'dlc.nsp',
      container: 'nsp',
      titleId: '0100152000023001',
      kind: 'dlc',
      version: 0,
      displayVersion: null,
      solid: false,
      size: 1,
      note: null,
    };
    const scan = (folder) => ({
      folder,
      base: null,
      update: null,
      dlc: [dlc, dlc],
      others: [],
      problems: [],
    });
    const tab = await openWithShell(env, {
      settings: storedSettings(),
      answers: {
        find_candidates: { gameFolders: ['/g/a', '/g/b', '/g/b'], keys: [], firmware: [] },
        scan_game_folder: scan('/g/a'),
        components_status: components,
      },
    });
    try {
      const { page } = tab;
      await page.locator('.wizard .actions .main').click();
      await page.locator('.package.dlc').nth(1).waitFor();
      assert.deepEqual(await page.locator('.buttons .ghost').allTextContents(), [
        'Use /g/b',
        'Use /g/b',
      ]);
      await tab.configure({ answers: { scan_game_folder: scan('/g/b') } });
      await page.locator('.buttons .ghost').first().click();
      await page.locator('.path', { hasText: '/g/b' }).waitFor();
      assert.deepEqual(await page.locator('.buttons .ghost').allTextContents(), ['Use /g/a']);
      assert.equal(await page.locator('.package.dlc').count(), 2);
      assert.deepEqual(tab.violations, []);
    } finally {
      await tab.close();
    }
  });
});

describe('long texts from outside', () => {
  it('keeps a room name of 3,000 characters inside its column, and the password dialog on screen', async () => {
    const long = 'W'.repeat(3000);
    await withShell(
      {
        answers: {
          list_rooms: [
            room('1', long, {
              owner: 'O'.repeat(400),
              description: 'D'.repeat(400),
              hasPassword: true,
            }),
            room('2', 'Short'),
          ],
          room_status: { hosting: false, address: null, port: null },
          components_status: {},
        },
        viewport: { width: 1024, height: 640 },
      },
      async (page) => {
        await page.locator('.tower').waitFor();
        await open(page, 'Online');
        await page.locator('.room').nth(1).waitFor();
        const first = '.room:first-child';
        const version = await boxOf(page, `${first} .version`);
        for (const [what, drawn] of [
          ['name', (await drawnText(page, `${first} .name`))[0]],
          ['owner', (await drawnText(page, `${first} .owner`))[0]],
        ]) {
          assert.ok(
            drawn.right <= version.left,
            `the ${what} is drawn up to ${drawn.right}, the version starts at ${version.left}`,
          );
        }
        const row = await boxOf(page, first);
        assert.ok(row.height < 120, `one row stays one row: ${row.height} px`);
        assert.ok(
          (await boxOf(page, `${first} .join`)).right <= (await boxOf(page, '.sheet.rooms')).right,
          'Join stays in the sheet',
        );

        await page.locator(first).getByRole('button', { name: 'Join' }).click();
        const dialog = page.getByRole('dialog', { name: 'Room password' });
        await dialog.waitFor();
        const heading = (await drawnText(page, '[role=dialog] .room'))[0];
        const panel = await boxOf(page, '[role=dialog] .modal');
        assert.ok(
          heading.right <= panel.right && heading.left >= panel.left,
          'the name stays in the dialog',
        );
        const join = await boxOf(page, '[role=dialog] .primary');
        assert.ok(
          join.bottom <= 640 && join.top >= 0,
          `the dialog's Join is on screen: ${join.top}..${join.bottom}`,
        );
      },
    );
  });

  it('keeps mod, controller and graphics card names and the data folder in their boxes, and the mods folder shows its end', async () => {
    const folder =
      '/home/player-with-a-long-name/.local/share/quorvan/emulator/user/load/0100152000022000';
    const system = {
      ...linuxSystem,
      gpus: [{ name: `NVIDIA ${'G'.repeat(300)}`, vendor: 'nvidia', vramMb: 8192, driver: null }],
      dataDir: `/home/${'d'.repeat(300)}/quorvan`,
    };
    await withShell(
      {
        system,
        answers: {
          list_mods: [
            {
              name: 'M'.repeat(255),
              path: '/m/a',
              enabled: true,
              kinds: ['romfs'],
              size: 5_000_000,
            },
          ],
          mods_folder: folder,
          read_log: '',
          components_status: components,
        },
        viewport: { width: 1024, height: 640 },
        watch: () => {
          const pad = {
            index: 0,
            id: `${'X'.repeat(300)} (STANDARD GAMEPAD)`,
            connected: true,
            axes: [0, 0, 0, 0],
            buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
          };
          navigator.getGamepads = () => [pad];
        },
      },
      async (page) => {
        await page.locator('.tower').waitFor();
        await open(page, 'Mods');
        await page.locator('.mod').waitFor();
        const name = (await drawnText(page, '.mod .name'))[0];
        const toggle = await boxOf(page, '.mod [role=switch]');
        assert.ok(
          name.right <= toggle.left && toggle.right <= (await boxOf(page, '.mods .sheet')).right,
          `the mod name is drawn up to ${name.right}, its switch from ${toggle.left} to ${toggle.right}`,
        );

        // The path is cut, and its end, the title id, is drawn whole.
        assert.equal(await page.locator('.folder').textContent(), folder);
        const place = await boxOf(page, '.folder');
        const path = (await drawnText(page, '.folder'))[0];
        assert.ok(
          path.full.right - path.full.left > place.width,
          'the path is longer than its place',
        );
        const end = (await drawnText(page, '.folder', '0100152000022000'.length))[0];
        assert.equal(
          end.right - end.left,
          end.full.right - end.full.left,
          `the title id is drawn from ${end.left} to ${end.right}, its text runs from ${end.full.left} to ${end.full.right}`,
        );
        assert.ok(
          end.left >= place.left && end.right <= place.right,
          'the title id is drawn in the place of the path',
        );
        assert.ok(
          place.right <= (await boxOf(page, '.bar button')).left,
          'the path ends before the buttons',
        );

        // A controller's name, as long as its maker made it.
        await open(page, 'Controls');
        await page.locator('.pad').waitFor();
        const pad = (await drawnText(page, '.pad .name'))[0];
        const count = await boxOf(page, '.pad .data');
        assert.ok(
          pad.right <= count.left && count.right <= (await boxOf(page, '.controls .sheet')).right,
          `the controller's name is drawn up to ${pad.right}, its buttons from ${count.left} to ${count.right}`,
        );

        await open(page, 'System');
        const pc = await boxOf(page, '.facts.pc');
        const engines = await boxOf(page, '.facts.engines');
        for (const [what, drawn, sheet] of [
          ['graphics card', (await drawnText(page, '.facts.pc dd'))[3], pc],
          ['data folder', (await drawnText(page, '.facts.engines dd.path-value'))[0], engines],
        ]) {
          assert.ok(
            drawn.right <= sheet.right && drawn.left >= sheet.left,
            `the ${what} stays in its sheet`,
          );
        }
      },
    );
  });
});
