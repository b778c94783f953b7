// The shell in Chromium: focus navigation by keyboard and by a fake controller, the theme's
// tokens and fonts, the focus ring, and a screenshot of every section under build/shots/.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { openBrowser, withPage as browserWithPage } from './browser.mjs';
import { openWithShell, storedSettings } from './fake-shell.mjs';

const shots = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../build/shots');

let env;
before(async () => {
  env = await openBrowser();
  mkdirSync(shots, { recursive: true });
});
after(async () => env?.close());

const withPage = (query, body, options) => browserWithPage(env, query, body, options);

const activeSection = (page) => page.locator('.tower .row.active .label').textContent();
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (el === document.body) return 'body';
    const text = (el.querySelector('.label') ?? el).textContent.trim();
    return `${el.className.split(' ')[0]}:${text}`;
  });
// Counts `qv:back` events from here on.
const countBacks = (page) =>
  page.evaluate(() => {
    window.__QV_BACKS__ = 0;
    window.addEventListener('qv:back', () => window.__QV_BACKS__++);
  });

describe('keyboard navigation', () => {
  it('focuses the Play button on an arrow key, moves spatially, switches sections with wrap and goes home on Escape', async () => {
    await withPage('?page=home', async (page) => {
      await page.locator('.tower').waitFor();
      assert.equal(
        await page.locator('.bar .controls').count(),
        0,
        'no window buttons in a browser',
      );
      assert.equal(await focused(page), 'body');
      await page.keyboard.press('ArrowRight');
      assert.equal(await focused(page), 'go:Play');
      // Left of the Play button lies the tower: the row nearest its height, then the next row up.
      await page.keyboard.press('ArrowLeft');
      assert.equal(await focused(page), 'row:Mods');
      await page.keyboard.press('ArrowUp');
      assert.equal(await focused(page), 'row:Online');
      await page.keyboard.press('ArrowRight');
      assert.equal(await focused(page), 'go:Play');

      for (const [key, section] of [
        ['PageUp', 'System'],
        ['PageDown', 'Play'],
        ['PageDown', 'Graphics'],
        ['Control+Shift+Tab', 'Play'],
        ['Control+Shift+Tab', 'System'],
        ['Control+Tab', 'Play'],
      ]) {
        await page.keyboard.press(key);
        assert.equal(await activeSection(page), section, key);
      }
      await page.keyboard.press('PageUp');
      await countBacks(page);
      await page.keyboard.press('Escape');
      assert.equal(await activeSection(page), 'Play');
      assert.equal(await page.evaluate(() => window.__QV_BACKS__), 0);
      // On home, Escape is left to the listeners of qv:back.
      await page.keyboard.press('Escape');
      assert.equal(await activeSection(page), 'Play');
      assert.equal(await page.evaluate(() => window.__QV_BACKS__), 1);
    });
  });

  it('confines movement to an open dialog, whose Escape goes through qv:back', async () => {
    await withPage('?page=grafica', async (page) => {
      await page.locator('.tower').waitFor();
      await page.evaluate(() => {
        const layer = document.createElement('div');
        layer.setAttribute('data-nav-scope', '');
        layer.style.cssText =
          'position:fixed;inset:200px 400px;display:flex;flex-direction:column;gap:20px';
        layer.innerHTML =
          '<button class="d1">One</button><button class="d2">Two</button>' +
          '<div style="display:flex;gap:8px"><input class="field" value="abc" style="flex:1"><button class="side">S</button></div>' +
          '<div data-horizontal style="display:grid;grid-template-columns:1fr 1fr"><button class="h1">H1</button><button class="h2">H2</button></div>' +
          '<button class="d3" style="align-self:flex-end;width:100px">Three</button>';
        document.body.append(layer);
      });
      await countBacks(page);
      await page.keyboard.press('ArrowDown');
      assert.equal(await focused(page), 'd1:One');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focused(page), 'd2:Two');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await focused(page), 'd2:Two', 'the tower lies outside the dialog');
      // In a text field and in a horizontal group, left and right stay there though a control lies
      // beside them; up and down move.
      await page.keyboard.press('ArrowDown');
      assert.equal(await focused(page), 'field:');
      const caret = () =>
        page.evaluate(() => [
          document.activeElement.className,
          document.activeElement.selectionStart,
        ]);
      const start = (await caret())[1];
      await page.keyboard.press('ArrowRight');
      assert.deepEqual(await caret(), ['field', start + 1]);
      await page.keyboard.press('ArrowLeft');
      assert.deepEqual(await caret(), ['field', start]);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowRight');
      assert.equal(await focused(page), 'h1:H1');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focused(page), 'd3:Three');
      await page.keyboard.press('Escape');
      assert.equal(await activeSection(page), 'Graphics');
      assert.equal(await page.evaluate(() => window.__QV_BACKS__), 1);
    });
  });

  it('during setup: the subtitle, the drag marking, and no section switch', async () => {
    await withPage('?page=setup', async (page) => {
      await page.locator('.setup').waitFor();
      assert.equal(await page.locator('.bar .sub').textContent(), 'Preparation');
      const marked = await page.evaluate(() =>
        ['.bar', '.brand', '.name', '.sub', '.mark'].map((s) =>
          document.querySelector(s).hasAttribute('data-quorvan-drag-region'),
        ),
      );
      assert.deepEqual(marked, [true, true, true, true, false]);
      await countBacks(page);
      await page.keyboard.press('PageDown');
      await page.keyboard.press('Control+Tab');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.tower').count(), 0);
      assert.equal(await page.evaluate(() => window.__QV_BACKS__), 1);
      await page.screenshot({ path: join(shots, 'setup.png') });
    });
  });
});

// A controller whose buttons and axes the test sets through window.__QV_PAD__, and a window
// that always has the input focus (headless pages report none).
function fakeController() {
  window.__QV_PAD__ = null;
  navigator.getGamepads = () => {
    const pad = window.__QV_PAD__;
    if (!pad) return [null, null, null, null];
    // A press `once` is shown to the first read only; the reads are counted, so the test knows
    // when the page has seen it pressed and then released.
    pad.reads = (pad.reads ?? 0) + 1;
    const pressed = pad.once && pad.reads > 1 ? [] : pad.pressed;
    const buttons = Array.from({ length: 17 }, (_, i) => ({
      pressed: pressed.includes(i),
      value: 0,
    }));
    return [
      null,
      { id: pad.id, index: 1, connected: true, buttons, axes: pad.axes ?? [0, 0, 0, 0] },
    ];
  };
  document.hasFocus = () => true;
}

describe('focus watch inside the shell', () => {
  const where = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return 'body';
      return `${el.className.split(' ')[0]}:${(el.querySelector('.label') ?? el).textContent.trim()}`;
    });

  it('gives the start button the focus however long start-up takes', async () => {
    const tab = await openWithShell(env, {
      settings: storedSettings({ setupDone: true }),
      hold: ['get_settings'],
    });
    try {
      const { page } = tab;
      await page.locator('.loading').waitFor();
      // A slow start-up: the settings arrive long after the watch's first look at the page.
      await page.waitForFunction(
        () => performance.now() > 600 && document.querySelector('.loading') !== null,
      );
      await tab.release('get_settings');
      await page.waitForFunction(() => document.activeElement?.classList.contains('go'), null, {
        timeout: 60000,
      });
      assert.equal(await where(page), 'go:Play');
      assert.deepEqual(tab.violations, []);
    } finally {
      await tab.close();
    }
  });

  it("lands on the current section's tower entry and follows section switches made from the tower", async () => {
    const tab = await openWithShell(env, { settings: storedSettings({ setupDone: true }) });
    try {
      const { page } = tab;
      await page.waitForFunction(() => document.activeElement?.classList.contains('go'));
      const landsOn = async (label) => {
        await page
          .waitForFunction(
            (l) =>
              document.activeElement?.matches('.tower .row.active') &&
              document.activeElement.textContent.includes(l),
            label,
            { timeout: 60000 },
          )
          .catch(() => {});
        assert.equal(await where(page), `row:${label}`);
      };
      // From the start button the page goes, and with it the focus: it lands on the new entry.
      await page.keyboard.press('PageDown');
      await landsOn('Graphics');
      // On the tower, each switch takes the focus along.
      for (const [key, label] of [
        ['PageDown', 'Controls'],
        ['Control+Tab', 'Audio'],
        ['PageUp', 'Controls'],
        ['Control+Shift+Tab', 'Graphics'],
      ]) {
        await page.keyboard.press(key);
        await landsOn(label);
      }
      // Down then walks the tower from there.
      await page.keyboard.press('ArrowDown');
      assert.equal(await where(page), 'row:Controls');
      assert.deepEqual(tab.violations, []);
    } finally {
      await tab.close();
    }
  });
});

// Counts the display-frame callbacks that the page asks for.
function countFrames() {
  window.__QV_FRAMES__ = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.__QV_FRAMES__++;
    return request(callback);
  };
}

describe('controller navigation', () => {
  it('with no controller connected, the page at rest asks for no display frames', async () => {
    await withPage(
      '?page=home',
      async (page) => {
        await page.locator('.home .go').waitFor();
        await page.waitForTimeout(1000);
        const frames = () => page.evaluate(() => window.__QV_FRAMES__);
        const before = await frames();
        await page.waitForTimeout(1000);
        assert.equal((await frames()) - before, 0);
      },
      { initScript: { fn: countFrames } },
    );
  });

  it('names the controller, moves the focus, switches sections and goes back', async () => {
    await withPage(
      '?page=home',
      async (page) => {
        await page.locator('.tower').waitFor();
        const device = () => page.locator('.footer .device').textContent();
        assert.match(await device(), /No controller: use the arrow keys, Enter and Esc/);
        // Plugging in and unplugging are announced as the browser does, by a window event.
        const set = (pad) =>
          page.evaluate((p) => {
            const was = window.__QV_PAD__;
            window.__QV_PAD__ = p;
            if (!was !== !p)
              window.dispatchEvent(new Event(p ? 'gamepadconnected' : 'gamepaddisconnected'));
          }, pad);
        const id = 'Test Pad (STANDARD GAMEPAD Vendor: 045e Product: 02fd)';
        // A press held until the page's frame loop has read it, and released once it has read that.
        const press = async (...pressed) => {
          await set({ id, pressed, once: true });
          await page.waitForFunction(() => window.__QV_PAD__.reads >= 2);
        };
        await set({ id, pressed: [] });
        await page.locator('.footer .device', { hasText: 'Test Pad' }).waitFor();
        assert.equal((await device()).trim(), 'Test Pad');

        await press(13);
        assert.equal(await focused(page), 'go:Play');
        await press(14);
        assert.equal(await focused(page), 'row:Mods');
        await press(5);
        assert.equal(await activeSection(page), 'Graphics');
        await press(4);
        await press(4);
        assert.equal(await activeSection(page), 'System');
        await press(1);
        assert.equal(await activeSection(page), 'Play');

        // The stick held down moves once at once and then repeats.
        await page.keyboard.press('PageDown');
        await page.locator('.tower .row').first().focus();
        const row = () =>
          page.evaluate(() =>
            [...document.querySelectorAll('.tower .row')].indexOf(document.activeElement),
          );
        await set({ id, pressed: [], axes: [0, 0.9] });
        await page
          .waitForFunction(
            () =>
              [...document.querySelectorAll('.tower .row')].indexOf(document.activeElement) >= 3,
            null,
            { timeout: 60000 },
          )
          .catch(() => {});
        await set({ id, pressed: [], axes: [0, 0] });
        const at = await row();
        assert.ok(at >= 3, `the stick held down moved ${at} rows`);

        // Start goes home and focuses the Play button; A presses it.
        await press(9);
        assert.equal(await activeSection(page), 'Play');
        assert.equal(await focused(page), 'go:Play');

        await set(null);
        await page.locator('.footer .device', { hasText: 'No controller' }).waitFor();
      },
      { initScript: { fn: fakeController } },
    );
  });
});

describe('theme', () => {
  it('sets the tokens, loads both Archivo faces and honours reduced motion', async () => {
    await withPage('?page=home', async (page) => {
      await page.locator('.tower').waitFor();
      const tokens = await page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        const names = [
          '--asfalto',
          '--asfalto-2',
          '--gesso',
          '--gesso-3',
          '--viola',
          '--verde-velo',
          '--cordolo-b',
          '--fs-sm',
          '--fs-hero',
          '--lh-tight',
          '--s7',
          '--r-panel',
          '--t-med',
          '--tower-w',
          '--titlebar-h',
          '--footer-h',
        ];
        return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
      });
      assert.deepEqual(tokens, {
        '--asfalto': '#161b26',
        '--asfalto-2': '#1a2030',
        '--gesso': '#f2efe8',
        '--gesso-3': 'rgb(125, 131, 150)',
        '--viola': '#9b5cff',
        '--verde-velo': '#2ed47a1f',
        '--cordolo-b': '#e0362c',
        '--fs-sm': '0.875rem',
        '--fs-hero': 'clamp(3.5rem, 8.4vw, 8rem)',
        '--lh-tight': '0.95',
        '--s7': '48px',
        '--r-panel': '10px',
        '--t-med': '0.2s',
        '--tower-w': '232px',
        '--titlebar-h': '40px',
        '--footer-h': '44px',
      });
      const layout = await page.evaluate(() => ({
        bar: document.querySelector('.bar').getBoundingClientRect().height,
        tower: document.querySelector('.tower').getBoundingClientRect().width,
        footer: document.querySelector('.footer').getBoundingClientRect().height,
        font: getComputedStyle(document.body).fontFamily,
        lang: document.documentElement.lang,
      }));
      assert.deepEqual(layout, {
        bar: 40,
        tower: 232,
        footer: 44,
        font: 'Archivo, "Noto Sans CJK JP Glyphs", "Segoe UI", system-ui, sans-serif',
        lang: 'en',
      });

      const fonts = await page.evaluate(async () => {
        await document.fonts.ready;
        return {
          upright: document.fonts.check('16px Archivo'),
          italic: document.fonts.check('italic 860 16px Archivo'),
          faces: [...document.fonts]
            .filter((f) => f.family.replace(/"/g, '') === 'Archivo')
            .map((f) => `${f.style} ${f.weight} ${f.stretch} ${f.status}`)
            .sort(),
        };
      });
      assert.deepEqual(fonts, {
        upright: true,
        italic: true,
        faces: ['italic 100 900 62% 125% loaded', 'normal 100 900 62% 125% loaded'],
      });

      const duration = () =>
        page.evaluate(() => {
          const probe = document.createElement('div');
          probe.style.transition = 'width 2s';
          document.body.append(probe);
          const value = getComputedStyle(probe).transitionDuration;
          probe.remove();
          return value;
        });
      assert.equal(await duration(), '2s');
      await page.emulateMedia({ reducedMotion: 'reduce' });
      assert.equal(await duration(), '0.001s');
    });
  });

  it('draws the focus ring for keyboard focus only', async () => {
    await withPage('?page=home', async (page) => {
      await page.locator('.tower').waitFor();
      const shadow = () => page.evaluate(() => getComputedStyle(document.activeElement).boxShadow);
      await page.locator('.tower .row', { hasText: 'Audio' }).click();
      assert.equal(await focused(page), 'row:Audio');
      assert.equal(await shadow(), 'none');
      await page.keyboard.press('ArrowDown');
      assert.equal(await shadow(), 'rgb(242, 239, 232) 0px 0px 0px 3px inset');
      await page.locator('.tower .row', { hasText: 'Play' }).click();
      await page.keyboard.press('ArrowRight');
      assert.equal(await focused(page), 'go:Play');
      // The start button draws its own violet ring 4 px outside it in place of the ring.
      assert.equal(await shadow(), 'none');
      assert.equal(
        await page.evaluate(() => {
          const { outlineWidth, outlineStyle, outlineColor, outlineOffset } = getComputedStyle(
            document.activeElement.parentElement,
          );
          return `${outlineWidth} ${outlineStyle} ${outlineColor} ${outlineOffset}`;
        }),
        '4px solid rgb(155, 92, 255) 4px',
      );
      await page.locator('.panel [role=radio]', { hasText: 'Emulator' }).focus();
      await page.keyboard.press('ArrowDown');
      assert.equal(
        await shadow(),
        'rgb(22, 27, 38) 0px 0px 0px 2px, rgb(242, 239, 232) 0px 0px 0px 5px',
      );
    });
  });

  it('reaches every section and saves a screenshot of each', async () => {
    await withPage('?page=home', async (page) => {
      await page.locator('.tower').waitFor();
      await page.evaluate(() => document.fonts.ready);
      const rows = await page.locator('.tower .row .label').allTextContents();
      assert.equal(rows.length, 7);
      for (const [i, label] of rows.entries()) {
        await page.locator('.tower .row').nth(i).click();
        assert.equal(await activeSection(page), label);
        const heading = i === 0 ? '#page .home .go' : '#page .section-name';
        assert.equal(await page.locator(heading).textContent(), label);
        await page.mouse.move(1000, 700);
        await page.screenshot({ path: join(shots, `section-${i + 1}-${label.toLowerCase()}.png`) });
      }
    });
  });
});
