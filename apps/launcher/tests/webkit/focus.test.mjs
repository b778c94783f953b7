// The focus ring in WebKitGTK: shown wherever keys or a controller move the focus, also right
// after a mouse click, and never on an element the mouse has just clicked.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

// What the focused element draws as its ring: its own shadow or outline, or, for the start
// button, the outline of its wrapper.
function focusRing() {
  const element = document.activeElement;
  if (!element || element === document.body) return null;
  const style = getComputedStyle(element);
  const drawn = [];
  if (style.boxShadow !== 'none') drawn.push(`shadow ${style.boxShadow}`);
  if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0)
    drawn.push(`outline ${style.outlineWidth}`);
  const wrapper = element.closest('.go-ring');
  const around = wrapper && getComputedStyle(wrapper);
  if (around && around.outlineStyle !== 'none') {
    drawn.push(
      `ring ${around.outlineWidth} ${around.outlineStyle} ${around.outlineColor} ${around.outlineOffset} out`,
    );
  }
  return {
    text: element.textContent.trim() || element.getAttribute('aria-label') || element.tagName,
    drawn,
  };
}

// The start button's ring: 4 px of violet, 4 px outside the button.
const START_RING = 'ring 4px solid rgb(155, 92, 255) 4px out';

async function focused() {
  return page.run(focusRing);
}

// A controller stand-in: the page reads it through the browser's controller list.
function connectPad() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false }));
  window.__QV_PAD__ = { id: 'Test pad (STANDARD GAMEPAD)', connected: true, buttons, axes: [0, 0] };
  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true,
    value: () => [window.__QV_PAD__],
  });
  window.dispatchEvent(new Event('gamepadconnected'));
}

// Presses button `index` for one display frame of the page's poller: it was registered before
// this frame callback, so it sees the button pressed once and released at the next frame (held
// longer, a slow frame could count as a held button's repeat).
function tapPad(index) {
  return new Promise((done) => {
    window.__QV_PAD__.buttons[index].pressed = true;
    requestAnimationFrame(() => {
      window.__QV_PAD__.buttons[index].pressed = false;
      requestAnimationFrame(() => done(true));
    });
  });
}

// The colours at `points` ([x, y] in CSS pixels) of a PNG screenshot of the viewport, decoded by
// the page's own engine.
async function colours(png, points) {
  const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  const canvas = new OffscreenCanvas(image.width, image.height);
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const scale = image.width / innerWidth;
  return points.map(([x, y]) => [
    ...context.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data.slice(0, 3),
  ]);
}

const VIOLET = [155, 92, 255];
const near = (colour, wanted) => colour.every((value, i) => Math.abs(value - wanted[i]) <= 12);

// The button's box, and the colours along the middle of the ring's bottom side and outside its
// right end.
async function startRingNow() {
  const box = await page.run(() => {
    const { left, right, bottom } = document.querySelector('.go').getBoundingClientRect();
    const wrapper = document.querySelector('.go-ring').getBoundingClientRect();
    return {
      left,
      right,
      bottom,
      wrapper: [wrapper.left, wrapper.right, wrapper.bottom],
      label: document.querySelector('.go').textContent.trim(),
    };
  });
  const png = (await page.screenshot()).toString('base64');
  const y = box.bottom + 6;
  const along = [];
  for (let x = box.left - 6; x <= box.right + 6; x += 8) along.push([x, y]);
  const [ring, beyond] = [
    await page.run(colours, png, along),
    await page.run(colours, png, [[box.right + 14, y]]),
  ];
  return {
    box,
    ring,
    beyond: beyond[0],
    labelAfter: await page.run(() => document.querySelector('.go').textContent.trim()),
  };
}

describe('focus ring in WebKitGTK', () => {
  it('the start button\'s ring lies 4 px outside it and follows it while it reads "Ready…"', async () => {
    await page.open('?page=home');
    await page.press('ArrowDown');
    assert.deepEqual((await focused()).drawn, [START_RING]);

    const ready = await startRingNow();
    assert.deepEqual(
      ready.box.wrapper,
      [ready.box.left, ready.box.right, ready.box.bottom],
      "the ring is drawn around the button's own box",
    );
    assert.equal(
      ready.ring.every((c) => near(c, VIOLET)),
      true,
      JSON.stringify(ready.ring),
    );
    assert.equal(near(ready.beyond, VIOLET), false);

    // The lights are held while the screenshot is taken (it may take longer than the whole
    // sequence): the page's timers wait until the test lets them go.
    await page.run(() => {
      window.__QV_HELD__ = [];
      window.__QV_SET_TIMEOUT__ = window.setTimeout;
      window.setTimeout = (...call) => window.__QV_HELD__.push(call);
    });
    await page.press('Enter');
    await page.waitFor(() => document.querySelector('.go')?.textContent.trim() === 'Ready…');
    const sequencing = await startRingNow();
    await page.run(() => {
      window.setTimeout = window.__QV_SET_TIMEOUT__;
      for (const call of window.__QV_HELD__) window.setTimeout(...call);
    });
    assert.equal(sequencing.labelAfter, 'Ready…');
    assert.equal(
      sequencing.box.right > ready.box.right + 20,
      true,
      'the button is wider while it reads "Ready…"',
    );
    assert.deepEqual(sequencing.box.wrapper, [
      sequencing.box.left,
      sequencing.box.right,
      sequencing.box.bottom,
    ]);
    assert.equal(
      sequencing.ring.every((c) => near(c, VIOLET)),
      true,
      JSON.stringify(sequencing.ring),
    );
    assert.deepEqual((await focused()).drawn, [START_RING]);
  });

  it('a clicked tower entry shows no ring; Down shows it on the next entry, and Enter opens what it shows', async () => {
    await page.open('?page=home');
    await page.click('.tower li:nth-child(4) .row');
    const clicked = await focused();
    assert.equal(clicked.text.startsWith('Audio'), true);
    assert.deepEqual(clicked.drawn, []);
    await page.press('ArrowDown');
    const moved = await focused();
    assert.equal(moved.text.startsWith('Online'), true);
    assert.notDeepEqual(moved.drawn, [], 'the entry reached by the key shows a ring');
    await page.press('Enter');
    await page.waitFor(() => document.querySelector('#page h1')?.textContent === 'Online');
  });

  it('after a click on a page control the arrow keys show the ring on every control they reach', async () => {
    await page.open('?page=grafica');
    await page.click('#page .seg button:not(.on)');
    assert.deepEqual((await focused()).drawn, []);
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp']) {
      await page.press(key);
      const now = await focused();
      assert.notDeepEqual(now.drawn, [], `${now.text} after ${key}`);
    }
  });

  it('the controller shows the ring after a mouse click, on the tower and on the start button', async () => {
    await page.open('?page=home');
    await page.run(connectPad);
    await page.click('.tower li:nth-child(2) .row');
    await page.waitFor(() => document.querySelector('#page h1')?.textContent === 'Graphics');
    assert.deepEqual((await focused()).drawn, []);
    await page.run(tapPad, 13);
    const moved = await focused();
    assert.equal(moved.text.startsWith('Controls'), true);
    assert.notDeepEqual(moved.drawn, []);

    // Start: to the Play page, with the focus on the start button.
    await page.click('.tower li:nth-child(3) .row');
    await page.run(tapPad, 9);
    await page.waitFor(() => document.activeElement?.matches('.go'));
    assert.deepEqual((await focused()).drawn, [START_RING]);
  });

  it("the wizard's engine cards and the room password dialog show the ring after a click and a key", async () => {
    await page.open('?page=setup&step=3');
    await page.click('.engine-card.on');
    const card = await focused();
    assert.deepEqual(card.drawn, [], card.text);
    await page.press('ArrowDown');
    const below = await focused();
    assert.notDeepEqual(below.drawn, [], below.text);

    // The sample's driver name is valid, so Join on the room with a password asks for it.
    await page.open('?page=online');
    await page.waitFor(() => document.querySelector('.room:has(.lock:not(:empty)) .join'));
    await page.click('.room:has(.lock:not(:empty)) .join');
    await page.waitFor(() => document.activeElement?.matches('[data-nav-scope] input'));
    await page.click('[data-nav-scope] input');
    await page.press('ArrowDown');
    const button = await focused();
    assert.equal(['Cancel', 'Join'].includes(button.text), true, button.text);
    assert.notDeepEqual(button.drawn, []);
  });
});

describe('focus after navigation in WebKitGTK', () => {
  const ways = [
    ['from a page control, Escape', '#page .seg button:not(.on)', () => page.press('Escape')],
    ['from the tower, Escape', '.tower li:nth-child(2) .row', () => page.press('Escape')],
    [
      "from a page control, the controller's B",
      '#page .seg button:not(.on)',
      () => page.run(tapPad, 1),
    ],
  ];
  for (const [way, start, back] of ways) {
    it(`${way} goes back to Play with the focus and its ring on the tower's Play entry`, async () => {
      await page.open('?page=grafica');
      await page.run(connectPad);
      await page.click(start);
      await back();
      await page.waitFor(() => document.querySelector('#page h1')?.textContent !== 'Graphics');
      const landed = await page
        .waitFor(() => document.activeElement?.matches('.tower [aria-current="page"]'), [], {
          timeout: 60000,
        })
        .catch(() => false);
      const now = await focused();
      assert.equal(landed, true, `focus on ${now?.text}`);
      assert.equal(now.text.startsWith('Play'), true);
      assert.notDeepEqual(now.drawn, []);
    });
  }

  it('closing the room password dialog, by Escape or by Cancel, gives the focus back to its Join', async () => {
    await page.open('?page=online');
    await page.waitFor(() =>
      [...document.querySelectorAll('.room')].some(
        (r) => r.querySelector('.lock')?.textContent.trim() === 'Password',
      ),
    );
    const join = '.room:has(.lock:not(:empty)) .join';
    const onJoin = () =>
      page.run((selector) => document.activeElement === document.querySelector(selector), join);
    const dialogGone = () =>
      page.waitFor(() => document.querySelector('[data-nav-scope]') === null);
    const dialogOpen = () =>
      page.waitFor(() => document.activeElement?.matches('[data-nav-scope] input'));

    await page.click(join);
    await dialogOpen();
    await page.press('Escape');
    await dialogGone();
    assert.equal(await onJoin(), true, 'after Escape');

    await page.press('Enter');
    await dialogOpen();
    await page.click('[data-nav-scope] .ghost');
    await dialogGone();
    assert.equal(await onJoin(), true, 'after Cancel');
    assert.deepEqual(await page.errors(), []);
  });
});

describe('focus when a race ends in WebKitGTK', () => {
  const focusIsOn = (selector) =>
    page.run((s) => document.activeElement?.matches(s) === true, selector);
  const raceShown = () =>
    page.waitFor(() => document.querySelector('.racing:not([inert]) .quit'), [], {
      message: 'the race',
    });
  const readyShown = () =>
    page.waitFor(() => document.querySelector('.ready:not([inert]) .go:enabled'), [], {
      message: 'the start button back',
    });
  const focusOn = (selector) =>
    page.run((s) => {
      document.querySelector(s).focus();
      return document.activeElement === document.querySelector(s);
    }, selector);

  // Each input's way down to the start button and its way to press the focused control.
  const inputs = [
    ['the keyboard', () => page.press('ArrowDown'), () => page.press('Enter')],
    ['the controller', () => page.run(tapPad, 13), () => page.run(tapPad, 0)],
  ];
  for (const [input, down, activate] of inputs) {
    it(`a start with ${input} hands the focus and its ring to "Quit the game", which hands them back to Play, which starts again`, async () => {
      await page.open('?page=home');
      await page.run(connectPad);
      await down();
      assert.equal(await focusIsOn('.go'), true);
      await activate();
      await raceShown();
      const onQuit = await page
        .waitFor(() => document.activeElement?.matches('.quit'))
        .catch(() => false);
      const racing = await focused();
      assert.equal(onQuit, true, `focus on ${racing?.text}`);
      assert.notDeepEqual(racing.drawn, []);
      await activate();
      await readyShown();
      const landed = await page
        .waitFor(() => document.activeElement?.matches('.go'))
        .catch(() => false);
      const now = await focused();
      assert.equal(landed, true, `focus on ${now?.text}`);
      assert.deepEqual(now.drawn, [START_RING]);
      await activate();
      await raceShown();
      assert.deepEqual(await page.errors(), []);
    });
  }

  it('a race that ends by itself gives Play the focus when nothing held it, and leaves it on the tower', async () => {
    const entry = '.tower [aria-current="page"]';
    for (const [holder, wanted] of [
      [null, '.go'],
      [entry, entry],
    ]) {
      await page.open('?page=home');
      await page.press('ArrowDown', 'Enter');
      await raceShown();
      if (holder) assert.equal(await focusOn(holder), true);
      else await page.run(() => document.activeElement?.blur());
      await page.run(() =>
        window.dispatchEvent(
          new CustomEvent('engine://exit', { detail: { code: 0, message: null } }),
        ),
      );
      await readyShown();
      await page.settled();
      assert.equal(
        await focusIsOn(wanted),
        true,
        `focus held by ${holder ?? 'nothing'}, now on ${(await focused())?.text}`,
      );
    }
  });
});
