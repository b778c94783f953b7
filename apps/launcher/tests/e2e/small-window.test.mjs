// Setting rows at the smallest window, 1024×640, in Chromium with its scrollbars shown as in the
// launcher's window: each row gives its control only what the control needs.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openBrowser, withPage as browserWithPage } from './browser.mjs';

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
