// Small windows in Chromium with its scrollbars shown as in the launcher's window: at the smallest,
// 1024×640, each setting row gives its control only what the control needs; the Play page shows
// its start button and pickers without scrolling there and at 1280×800.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openBrowser, withPage as browserWithPage } from './browser.mjs';
import { PLAY_VIEWS, playLayout, playLayoutFaults } from './layout-probe.mjs';

let env;
before(async () => {
  env = await openBrowser({ scrollbars: true });
});
after(async () => env?.close());

const small = { viewport: { width: 1024, height: 640 } };
const withPage = (query, body) => browserWithPage(env, query, body, small);

describe('at 1024×640', () => {
  it('gives the control column of a setting row what its control needs, from 260 to 380 px', async () => {
    for (const [query, title] of [
      ['?page=grafica', 'Graphics'],
      ['?page=online&online=1', 'Online'],
    ]) {
      await withPage(query, async (page) => {
        await page.locator('#page h1', { hasText: title }).waitFor();
        await page.evaluate(() => document.fonts.ready);
        const rows = await page.locator('.sheet .row:not(.stacked)').evaluateAll((all) =>
          all.map((row) => {
            const control = row.lastElementChild;
            const widest = Math.max(
              ...[...control.children].map((c) => c.getBoundingClientRect().width),
            );
            return {
              label: row.querySelector('.label').textContent,
              column: control.getBoundingClientRect().width,
              needs: widest,
            };
          }),
        );
        assert.ok(rows.length >= 4, `${title}: ${rows.length} rows`);
        for (const row of rows) {
          assert.ok(
            row.column >= 260 && row.column <= 380.5,
            `${title}, ${row.label}: a column of ${row.column} px`,
          );
          assert.ok(
            row.column <= Math.max(260, row.needs) + 0.5,
            `${title}, ${row.label}: a column of ${row.column} px for a control of ${row.needs} px`,
          );
        }
        // A short control, such as a switch, leaves the rest of its row to the text.
        assert.ok(
          rows.some((row) => row.column === 260),
          JSON.stringify(rows),
        );
      });
    }
  });
});

describe('the Play page', () => {
  for (const view of PLAY_VIEWS) {
    const { width, height, lang } = view;
    it(`shows the start button and the ${view.whole ? 'whole pickers' : "engine picker's first row"} without scrolling at ${width}×${height} in ${lang}, with an engine's reason too`, async () => {
      await browserWithPage(
        env,
        `?page=home&lang=${lang}`,
        async (page) => {
          await page.locator('.home .go:enabled').waitFor();
          await page.evaluate(() => document.fonts.ready);
          const ready = await page.evaluate(playLayout);
          assert.deepEqual(playLayoutFaults(ready, view), [], 'ready');
          // Online, not on this PC in the sample: the start button is disabled and says why.
          await page.locator('.panel [role=radio]').nth(2).click();
          await page.locator('#go-reason').waitFor();
          const held = await page.evaluate(playLayout);
          assert.deepEqual(playLayoutFaults(held, view), [], 'with the reason');
          assert.equal(held.reason, true);
          assert.ok(
            Math.abs(held.panelsTop - ready.panelsTop) <= 1,
            `panels from ${ready.panelsTop} to ${held.panelsTop}`,
          );
        },
        { viewport: { width, height } },
      );
    });
  }
});
