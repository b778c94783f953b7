// Texts from outside and from other languages stay readable in WebKitGTK at the smallest window:
// what is cut with an ellipsis carries its whole text and shows it whole to the keys; the facts of
// this PC keep to one line each; the data folder breaks only between its folders; the Japanese
// language name is drawn with real glyphs on a machine without a Japanese font.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startWebKit } from './webkit.mjs';

// A machine without a Japanese font: only DejaVu, which has no CJK glyphs, besides the page's own.
let page;
before(async () => {
  page = await startWebKit({ fontFolders: ['/usr/share/fonts/truetype/dejavu'] });
});
after(async () => page?.close());

// Runs in the page: the tops of the lines an element's text is laid out on.
function lineTops(element) {
  const range = document.createRange();
  range.selectNodeContents(element);
  const tops = new Set();
  for (const rect of range.getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.top));
  return [...tops].sort((a, b) => a - b);
}

// The text of each element matching `selector` and how many lines it is laid out on.
const linesOf = (selector) =>
  page.run(
    `() => [...document.querySelectorAll(${JSON.stringify(selector)})].map((element) => [
      element.textContent.trim(),
      (${lineTops})(element).length,
    ])`,
  );

describe('readable texts in WebKitGTK at 1024×640', () => {
  it('room names, owners and descriptions carry their whole text, shown whole to the keys', async () => {
    await page.open('?page=online', { width: 1024, height: 640 });
    await page.waitFor(() => document.querySelectorAll('.room').length >= 2, [], {
      message: 'the rooms',
    });
    const titles = await page.run(() =>
      [...document.querySelectorAll('.room .name, .room .owner')].map((element) => [
        element.textContent.trim(),
        element.getAttribute('title'),
      ]),
    );
    for (const [text, title] of titles) assert.equal(title, text);
    assert.ok(
      titles.some(([text]) => text.includes(' — ')),
      'an owner with a description',
    );

    // A name and a description far longer than the row: cut in the row, and whole in a panel
    // under it once keys have put the focus on its Join button, without moving the rows.
    await page.run(() => {
      const room = document.querySelector('.room');
      room.querySelector('.name').textContent = 'Thursday Grand Prix '.repeat(8) + 'final round';
      room.querySelector('.owner').textContent =
        'Marta_R — ' + '150cc only, no blue shells, '.repeat(6) + 'see you there';
      room.querySelector('.whole strong').textContent = room.querySelector('.name').textContent;
      room.querySelector('.whole span').textContent = room.querySelector('.owner').textContent;
    });
    const look = () =>
      page.run(() => {
        const room = document.querySelector('.room');
        const name = room.querySelector('.name');
        const whole = room.querySelector('.whole');
        const box = whole.getBoundingClientRect();
        return {
          cut: name.scrollWidth > name.clientWidth + 1,
          // Where each row is and how tall, from the top of the list (the focus may scroll it).
          rows: [...document.querySelectorAll('.room')].map((r) => {
            const top = document.querySelector('.sheet.rooms').getBoundingClientRect().top;
            const box = r.getBoundingClientRect();
            return [box.top - top, box.height];
          }),
          panel: getComputedStyle(whole).display !== 'none' && box.height > 0,
          inPanel: whole.scrollWidth <= whole.clientWidth + 1 && whole.textContent.trim(),
        };
      });
    await page.settled();
    const before = await look();
    assert.equal(before.cut, true, 'cut in the row');
    assert.equal(before.panel, false, 'no panel without the focus');
    // The page starts under keys (no pointer has pressed yet); the focus moves as the keys' own
    // navigation moves it.
    assert.equal(await page.run(() => document.documentElement.dataset.input), 'keys');
    await page.run(() => document.querySelector('.room .join').focus());
    await page.settled();
    const focused = await look();
    assert.equal(focused.panel, true, 'the panel shows under the focused row');
    assert.match(focused.inPanel, /Thursday Grand Prix .*final round\s*Marta_R — .*see you there/s);
    assert.deepEqual(focused.rows, before.rows, 'the rows stay where they were');
    const [[, lines]] = await linesOf('.room .whole strong');
    assert.ok(lines > 1, `the whole name wraps in the panel (${lines} lines)`);

    // A mouse press leaves the row as it is, so the click ends on the button it began on: the
    // password room's Join opens its dialog.
    await page.run(() => {
      const room = [...document.querySelectorAll('.room')].find((r) =>
        r.querySelector('.lock').textContent.trim(),
      );
      room.querySelector('.name').textContent = 'Booster Course Pass tour '.repeat(10);
      room.querySelector('.join').id = 'locked-join';
    });
    await page.click('#locked-join');
    await page.waitFor(() => document.querySelector('[role="dialog"]'), [], {
      message: 'the password dialog',
    });
  });

  it("the mods folder's path, cut in its middle, carries its whole text", async () => {
    await page.open('?page=mod', { width: 1024, height: 640 });
    await page.waitFor(() => document.querySelector('.folder .tail')?.textContent, [], {
      message: 'the mods folder',
    });
    const folder = await page.run(() => {
      const element = document.querySelector('.folder');
      const cut = [...element.children].some((part) => part.scrollWidth > part.clientWidth + 1);
      return { text: element.textContent, title: element.getAttribute('title'), cut };
    });
    assert.ok(folder.cut, 'the path is cut at 1024×640');
    assert.equal(folder.title, folder.text);

    // Under keys, a button of the bar shows the whole path in a panel under it.
    await page.run(() => document.querySelector('.bar button').focus());
    await page.settled();
    const panel = await page.run(() => {
      const whole = document.querySelector('.bar .whole');
      return getComputedStyle(whole).display !== 'none' && whole.textContent;
    });
    assert.equal(panel, folder.text);
  });

  it("This PC's values keep to one line; the data folder is in the page's type, broken between folders", async () => {
    await page.open('?page=sistema&lang=it', { width: 1024, height: 640 });
    await page.waitFor(() => document.querySelectorAll('.pc dd').length >= 5, [], {
      message: 'the facts',
    });
    await page.settled();
    const values = await linesOf('.pc dd');
    for (const [text, lines] of values) assert.equal(lines, 1, `"${text}" on ${lines} lines`);

    const type = await page.run(() => {
      const look = (element) => {
        const style = getComputedStyle(element);
        return [style.fontFamily, style.fontSize, style.fontWeight, style.fontStretch].join(' ');
      };
      const folder = [...document.querySelectorAll('.engines dd')].at(-1);
      return { folder: look(folder), value: look(document.querySelector('.pc dd')) };
    });
    assert.equal(type.folder, type.value);

    // Narrowed to a few folders' width, the path breaks only right after a separator.
    const breaks = await page.run(() => {
      const folder = [...document.querySelectorAll('.engines dd')].at(-1);
      folder.style.maxWidth = '9em';
      const chars = [];
      const walker = document.createTreeWalker(folder, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = range.getBoundingClientRect();
          if (rect.width > 0) chars.push([node.data[i], Math.round(rect.top)]);
        }
      }
      const after = [];
      for (let i = 1; i < chars.length; i++) {
        if (chars[i][1] > chars[i - 1][1]) after.push(chars[i - 1][0]);
      }
      folder.style.maxWidth = '';
      return after;
    });
    assert.ok(breaks.length >= 2, `the narrowed path breaks (${breaks.length} times)`);
    for (const char of breaks) assert.match(char, /[\\/]/, 'a break right after a separator');
  });

  it('日本語 is drawn with real glyphs, not the missing-glyph box', async () => {
    await page.open('?page=sistema', { width: 1024, height: 640 });
    await page.waitFor(
      () =>
        [...document.querySelectorAll('.seg button')].some(
          (b) => b.textContent.trim() === '日本語',
        ),
      [],
      { message: 'the Japanese option' },
    );
    await page.settled();
    // Each character drawn alone in the option's font, as pixels: without a font that has it,
    // each is the same box, like a code point that no font has (U+0378, unassigned).
    const drawn = await page.run(() => {
      const element = [...document.querySelectorAll('.seg button')].find(
        (b) => b.textContent.trim() === '日本語',
      );
      const style = getComputedStyle(element);
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 64;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      const draw = (char) => {
        context.clearRect(0, 0, 64, 64);
        context.font = `${style.fontWeight} 40px ${style.fontFamily}`;
        context.fillStyle = '#000';
        context.textBaseline = 'middle';
        context.fillText(char, 8, 32);
        let sum = 0;
        const data = context.getImageData(0, 0, 64, 64).data;
        const alpha = [];
        for (let i = 3; i < data.length; i += 4) {
          alpha.push(data[i] > 127 ? 1 : 0);
          sum += data[i] > 127 ? 1 : 0;
        }
        return { bits: alpha.join(''), sum };
      };
      return { missing: draw('\u0378'), glyphs: ['日', '本', '語'].map(draw) };
    });
    const bits = new Set(drawn.glyphs.map((g) => g.bits));
    assert.equal(bits.size, 3, 'three different glyphs');
    for (const glyph of drawn.glyphs) {
      assert.notEqual(glyph.bits, drawn.missing.bits, 'not the missing-glyph box');
      assert.ok(glyph.sum > 0, 'ink drawn');
    }
  });
});
