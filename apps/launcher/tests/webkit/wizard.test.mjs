// The setup wizard in WebKitGTK at the smallest window: a control that takes the focus, from the
// keyboard or at the start of a step, lies whole between the top of the scrolling area and the
// action row that stays over its bottom; a step's content ends above that row; the column keeps
// its place when the area's scrollbar comes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

const CONTROLS = '.panel button:enabled, .panel input, .panel [tabindex="0"]';

// Where the focused element lies against the area and the action row, after two frames.
const focusedPlace = () =>
  page.run(
    () =>
      new Promise((done) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const box = document.activeElement.getBoundingClientRect();
            done({
              name: document.activeElement.textContent.trim().slice(0, 30),
              top: box.top,
              bottom: box.bottom,
              areaTop: document.querySelector('main.setup').getBoundingClientRect().top,
              rowTop: document.querySelector('.actions').getBoundingClientRect().top,
            });
          }),
        ),
      ),
  );
const whole = (seen) => seen.top >= seen.areaTop && seen.bottom <= seen.rowTop;

describe('setup wizard in WebKitGTK at 1024×640', () => {
  it('shows the control that Welcome focuses at its start whole, above the action row', async () => {
    // Without the sample parameters the page gives the focus its start as in the launcher's window.
    await page.open('', { width: 1024, height: 640 });
    await page.waitFor(() => document.activeElement?.closest('.language'), [], {
      message: 'the focus on the language row',
    });
    await page.run(() => document.fonts.ready.then(() => true));
    const seen = await focusedPlace();
    assert.equal(seen.name, 'Automatic (English)');
    assert.ok(whole(seen), `at ${seen.top}..${seen.bottom}, the row from ${seen.rowTop}`);
  });

  it('scrolls every control that takes the focus whole into view, on every step, from either end of the area', async () => {
    const steps = [
      [0, '.language'],
      [1, '.package .size'],
      [2, '.card.firmware.ok'],
      [3, '.engine-card[data-engine=native]:enabled'],
    ];
    for (const [step, ready] of steps) {
      await page.open(`?page=setup&step=${step}`, { width: 1024, height: 640 });
      await page.waitFor((selector) => document.querySelector(selector), [ready], {
        message: `step ${step}`,
      });
      const count = await page.run(
        (selector) => document.querySelectorAll(selector).length,
        CONTROLS,
      );
      assert.ok(count > 0);
      for (let i = 0; i < count; i++) {
        for (const end of [false, true]) {
          await page.run(
            (selector, index, toEnd) => {
              document.activeElement?.blur();
              const area = document.querySelector('main.setup');
              area.scrollTop = toEnd ? area.scrollHeight : 0;
              document.querySelectorAll(selector)[index].focus();
            },
            CONTROLS,
            i,
            end,
          );
          const seen = await focusedPlace();
          assert.ok(
            whole(seen),
            `step ${step}, "${seen.name}" from the ${end ? 'end' : 'top'}: at ${seen.top}..${seen.bottom}, ` +
              `the area from ${seen.areaTop}, the row from ${seen.rowTop}`,
          );
        }
      }
      const ends = await page.run(() => {
        const area = document.querySelector('main.setup');
        area.scrollTop = area.scrollHeight;
        const bottoms = [...document.querySelectorAll('.panel *')].map(
          (e) => e.getBoundingClientRect().bottom,
        );
        return {
          content: Math.max(...bottoms),
          row: document.querySelector('.actions').getBoundingClientRect().top,
        };
      });
      assert.ok(
        ends.content <= ends.row,
        `step ${step}: the content ends at ${ends.content}, the row starts at ${ends.row}`,
      );
      assert.deepEqual(await page.errors(), []);
    }
  });

  it('keeps the column in place when its scrollbar comes and goes', async () => {
    await page.open('?page=setup', { width: 1024, height: 640 });
    await page.waitFor(() => document.querySelector('.wizard .language'));
    const column = (short) =>
      page.run((shortContent) => {
        document.querySelector('.panel').style.display = shortContent ? 'none' : '';
        const area = document.querySelector('main.setup');
        const { left, right } = document.querySelector('.wizard').getBoundingClientRect();
        return { left, right, scrolls: area.scrollHeight > area.clientHeight };
      }, short);
    const without = await column(true);
    const withBar = await column(false);
    assert.deepEqual([without.scrolls, withBar.scrolls], [false, true]);
    assert.deepEqual([withBar.left, withBar.right], [without.left, without.right]);
  });
});
