// The Play page in WebKitGTK: what the user looks at keeps its place through the page's states
// (ready, the start lights, starting, racing, ready again) and when the chosen engine cannot start,
// and the start button and the pickers are in view at the smallest window and at the first one.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { PLAY_VIEWS, playLayout, playLayoutFaults } from '../e2e/layout-probe.mjs';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

// Records the boxes of the two panels and of the tower's status lines at every change of the
// document, so short states (starting lasts as long as the launch's answer) are seen too.
function recordBoxes() {
  const boxes = () =>
    [
      ...document.querySelectorAll('.panels > .panel'),
      ...document.querySelectorAll('.tower .status .line:not(.live)'),
    ].map((element) => {
      const { left, top, width, height } = element.getBoundingClientRect();
      return { name: element.className, left, top, width, height };
    });
  window.__QV_BOXES__ = [{ state: 'ready', boxes: boxes() }];
  const state = () =>
    document.querySelector('.racing:not([inert])')
      ? 'racing'
      : document.querySelector('.go')?.disabled
        ? 'starting'
        : document.querySelector('.lamp.lit')
          ? 'lights'
          : 'ready';
  new MutationObserver(() => window.__QV_BOXES__.push({ state: state(), boxes: boxes() })).observe(
    document.body,
    { subtree: true, childList: true, attributes: true, characterData: true },
  );
}

// The largest difference, over the records, from the first record's boxes.
function largestMove(records) {
  let worst = { by: 0 };
  for (const { state, boxes } of records) {
    boxes.forEach((box, i) => {
      const first = records[0].boxes[i];
      for (const side of ['left', 'top', 'width', 'height']) {
        const by = Math.abs(box[side] - first[side]);
        if (by > worst.by)
          worst = { by, state, name: box.name, side, from: first[side], to: box[side] };
      }
    });
  }
  return worst;
}

const shots = process.env.QV_SHOTS;

describe('Play page in WebKitGTK', () => {
  for (const [width, height] of [
    [1280, 800],
    [1024, 640],
  ]) {
    it(`keeps the panels and the tower's status in place from ready to racing and back at ${width}×${height}`, async () => {
      await page.open('?page=home', { width, height });
      await page.waitFor(() => document.querySelector('.home .go:enabled'));
      await page.settled();
      if (shots && width === 1280) {
        mkdirSync(shots, { recursive: true });
        writeFileSync(`${shots}/play-ready-1280x800.png`, await page.screenshot());
      }
      await page.run(recordBoxes);
      await page.click('.go');
      await page.waitFor(() => document.querySelector('.fps-value')?.textContent === '60', [], {
        timeout: 60000,
        message: 'the race with its figures',
      });
      if (shots && width === 1280)
        writeFileSync(`${shots}/play-racing-1280x800.png`, await page.screenshot());
      await page.click('.quit');
      await page.waitFor(() => document.querySelector('.go:enabled')?.offsetParent !== null);
      await page.settled();
      const records = await page.run(() => window.__QV_BOXES__);
      const seen = new Set(records.map((r) => r.state));
      for (const state of ['ready', 'lights', 'starting', 'racing'])
        assert.ok(seen.has(state), `${state} seen`);
      const worst = largestMove(records);
      assert.ok(worst.by <= 1, `moved: ${JSON.stringify(worst)}`);
      assert.deepEqual(await page.errors(), []);
    });
  }

  for (const view of PLAY_VIEWS) {
    const { width, height, lang } = view;
    it(`shows the start button and the ${view.whole ? 'whole pickers' : "engine picker's first row"} without scrolling at ${width}×${height} in ${lang}, with an engine's reason too`, async () => {
      await page.open(`?page=home&lang=${lang}`, { width, height });
      await page.waitFor(() => document.querySelector('.home .go:enabled'));
      await page.settled();
      const ready = await page.run(playLayout);
      assert.deepEqual(playLayoutFaults(ready, view), [], 'ready');
      if (shots && width === 1024) {
        mkdirSync(shots, { recursive: true });
        writeFileSync(`${shots}/play-${lang}-${width}x${height}.png`, await page.screenshot());
      }
      // Online, not on this PC in the sample: the start button is disabled and says why.
      await page.click('.panel [role=radio]:nth-child(3)');
      await page.waitFor(() => document.querySelector('#go-reason'));
      await page.settled();
      const held = await page.run(playLayout);
      assert.deepEqual(playLayoutFaults(held, view), [], 'with the reason');
      assert.equal(held.reason, true);
      assert.ok(
        Math.abs(held.panelsTop - ready.panelsTop) <= 1,
        `panels from ${ready.panelsTop} to ${held.panelsTop}`,
      );
      if (shots && width === 1024)
        writeFileSync(
          `${shots}/play-${lang}-${width}x${height}-reason.png`,
          await page.screenshot(),
        );
    });
  }

  it('keeps the panels in place when the chosen engine cannot start and its reason shows', async () => {
    await page.open('?page=home', { width: 1280, height: 800 });
    await page.waitFor(() => document.querySelector('.home .go:enabled'));
    await page.settled();
    const panelTop = () =>
      page.run(() => document.querySelector('.panels').getBoundingClientRect().top);
    const before = await panelTop();
    await page.click('.panel [role=radio]:nth-child(3)');
    await page.waitFor(() =>
      document.querySelector('#go-reason')?.textContent.includes('Corvalis'),
    );
    await page.settled();
    assert.ok(Math.abs((await panelTop()) - before) <= 1, `from ${before} to ${await panelTop()}`);
  });
});
