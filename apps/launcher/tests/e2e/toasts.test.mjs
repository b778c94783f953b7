// Toasts in Chromium at the smallest window: they float over the page, so the body, the tower and
// the page keep their size while they show, a click on a toast reaches the control beneath it, and
// the page can be scrolled so that its last control lies clear of them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { toastLayout } from './layout-probe.mjs';
import { openBrowser } from './browser.mjs';
import { openWithShell, storedSettings } from './fake-shell.mjs';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => env?.close());

const layout = (page) => page.evaluate(toastLayout);
const overlaps = (a, b) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe('toasts', () => {
  it('at 1024×640 float over the page: nothing moves, clicks pass through, the last control scrolls clear', async () => {
    const mods = Array.from({ length: 12 }, (_, i) => ({
      name: `Mod ${i + 1}`,
      path: `/m/${i + 1}`,
      enabled: false,
      kinds: ['romfs'],
      size: 5_000_000,
    }));
    const tab = await openWithShell(env, {
      settings: storedSettings({ setupDone: true }),
      answers: {
        list_mods: mods,
        mods_folder: '/data/mods',
        open_folder: { error: 'No file opener' },
        set_mod_enabled: null,
      },
      viewport: { width: 1024, height: 640 },
    });
    try {
      const { page } = tab;
      await page.locator('.tower .row', { hasText: 'Mods' }).click();
      await page.locator('.mod').nth(11).waitFor();
      const before = await layout(page);
      assert.equal(before.towerScrolls, false);
      assert.ok(
        before.status.bottom <= before.tower.bottom,
        'the Engine and Game lines are in view',
      );

      // Two toasts, each a failed opening of the folder.
      for (let n = 1; n <= 2; n++) {
        await page.getByRole('button', { name: 'Open the folder' }).click();
        await page
          .locator('.toast')
          .nth(n - 1)
          .waitFor();
      }
      assert.deepEqual(await layout(page), before);

      // A press in the middle of a toast reaches the switch beneath it.
      const toast = await page
        .locator('.toast')
        .last()
        .evaluate((t) => t.getBoundingClientRect().toJSON());
      const underneath = await page.locator('.mod [role=switch]').evaluateAll((switches, t) => {
        const hit = switches
          .map((s) => s.getBoundingClientRect())
          .findIndex(
            (b) => b.left < t.right && t.left < b.right && b.top < t.bottom && t.top < b.bottom,
          );
        return hit;
      }, toast);
      assert.ok(underneath >= 0, 'a switch lies under the toast');
      const target = page.locator('.mod [role=switch]').nth(underneath);
      const b = await target.evaluate((s) => s.getBoundingClientRect().toJSON());
      const x = (Math.max(b.left, toast.left) + Math.min(b.right, toast.right)) / 2;
      const y = (Math.max(b.top, toast.top) + Math.min(b.bottom, toast.bottom)) / 2;
      await page.mouse.click(x, y);
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'set_mod_enabled'),
      );
      assert.deepEqual(
        (await tab.calls('set_mod_enabled')).map((c) => c.args),
        [{ name: `Mod ${underneath + 1}`, enabled: true }],
      );
      assert.equal(await target.getAttribute('aria-checked'), 'true');

      // Scrolled to its end, the page's last control lies clear of the toasts.
      await page.locator('#page').evaluate((area) => (area.scrollTop = area.scrollHeight));
      const last = await page
        .locator('.mod [role=switch]')
        .last()
        .evaluate((s) => s.getBoundingClientRect().toJSON());
      const stack = await page
        .locator('.toasts')
        .evaluate((s) => s.getBoundingClientRect().toJSON());
      assert.ok(
        !overlaps(last, stack),
        `the last switch at ${last.top}..${last.bottom}, the toasts at ${stack.top}..${stack.bottom}`,
      );
      assert.deepEqual(tab.violations, []);
    } finally {
      await tab.close();
    }
  });
});
