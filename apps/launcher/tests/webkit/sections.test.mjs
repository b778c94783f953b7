// The page in WebKitGTK at the window sizes users have: every section opens, by key and from the
// tower, at its top, without a script error.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

const SECTIONS = ['Play', 'Graphics', 'Controls', 'Audio', 'Online', 'Mods', 'System'];
const current = () =>
  page.run(() => document.querySelector('.tower [aria-current="page"] .label')?.textContent);

describe('sections in WebKitGTK', () => {
  for (const [width, height] of [
    [1024, 640],
    [1280, 800],
    [1920, 1080],
  ]) {
    it(`at ${width}×${height}, Page Down walks every section and Page Up comes back`, async () => {
      await page.open('?page=home', { width, height });
      assert.deepEqual(await page.run(() => [innerWidth, innerHeight]), [width, height]);
      assert.equal(await current(), 'Play');
      for (const label of [...SECTIONS.slice(1), 'Play']) {
        await page.press('PageDown');
        await page.waitFor(
          (l) =>
            document.querySelector('.tower [aria-current="page"] .label')?.textContent === l &&
            document.querySelector('#page h1') !== null,
          [label],
          { message: `section ${label}` },
        );
      }
      await page.press('PageUp');
      assert.equal(await current(), 'System');
      assert.deepEqual(await page.errors(), []);
    });
  }

  it('a click on a tower entry opens its section', async () => {
    await page.open('?page=home');
    await page.click('.tower li:nth-child(6) .row');
    assert.equal(await current(), 'Mods');
    assert.deepEqual(await page.errors(), []);
  });

  // Scrolls the section to its end, then leaves it one way.
  const ways = [
    ['Page Down', 'Controls', () => page.press('PageDown')],
    ['Escape', 'Play', () => page.press('Escape')],
    ['a click on the tower', 'Play', () => page.click('.tower li:nth-child(1) .row')],
  ];
  for (const [way, next, leave] of ways) {
    it(`${way} after scrolling Graphics to its end opens ${next} with its title in view`, async () => {
      await page.open('?page=grafica', { width: 1024, height: 640 });
      const scrolled = await page.run(() => {
        const area = document.getElementById('page');
        area.scrollTop = area.scrollHeight;
        return area.scrollTop;
      });
      assert.ok(scrolled > 200, `Graphics scrolls at 1024×640 (${scrolled})`);
      await leave();
      await page.waitFor(
        (l) => document.querySelector('.tower [aria-current="page"] .label')?.textContent === l,
        [next],
      );
      const title = await page.run(() => {
        const area = document.getElementById('page').getBoundingClientRect();
        const h1 = document.querySelector('#page h1').getBoundingClientRect();
        return {
          inView: h1.top >= area.top && h1.bottom <= area.bottom,
          top: document.getElementById('page').scrollTop,
        };
      });
      assert.deepEqual(title, { inView: true, top: 0 });
    });
  }

  // A section that scrolls gives the scrollbar's width to its track; one that does not must keep
  // the same room, or the right column of controls jumps at each change of section.
  for (const [width, height] of [
    [1280, 800],
    [1024, 640],
  ]) {
    it(`gives every section one right edge at ${width}×${height}`, async () => {
      await page.open('?page=home', { width, height });
      const edges = [];
      for (const label of SECTIONS) {
        await page.waitFor(
          (l) =>
            document.querySelector('.tower [aria-current="page"] .label')?.textContent === l &&
            document.querySelector('#page h1') !== null,
          [label],
          { message: `section ${label}` },
        );
        await page.settled();
        edges.push(
          await page.run((l) => {
            const area = document.getElementById('page');
            return {
              label: l,
              right: area.getBoundingClientRect().left + area.clientLeft + area.clientWidth,
              scrolls: area.scrollHeight > area.clientHeight,
            };
          }, label),
        );
        await page.press('PageDown');
      }
      assert.ok(
        edges.some((e) => e.scrolls),
        `some section scrolls: ${JSON.stringify(edges)}`,
      );
      assert.deepEqual(
        new Set(edges.map((e) => e.right)).size,
        1,
        `right edges: ${JSON.stringify(edges)}`,
      );
    });
  }
});
