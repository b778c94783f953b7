// The Play page in WebKitGTK: what the user looks at keeps its place through the page's states
// (ready, the start lights, starting, racing, ready again) and when the chosen engine cannot start,
// the start button and the pickers are in view at the smallest window and at the first one, the
// pickers hold from the press of Play, and a race holds them and hands the focus to "Quit the game".
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { linuxSystem, storedSettings } from '../e2e/fake-shell.mjs';
import { PLAY_VIEWS, playLayout, playLayoutFaults } from '../e2e/layout-probe.mjs';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

// Records the boxes of the two panels, of their pickers and of the tower's status lines at every
// change of the document, so short states (starting lasts as long as the launch's answer) are seen
// too.
function recordBoxes() {
  const boxes = () =>
    [
      ...document.querySelectorAll('.panels > .panel'),
      ...document.querySelectorAll('.panels [role=radiogroup]'),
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
      if (shots) {
        mkdirSync(shots, { recursive: true });
        writeFileSync(`${shots}/play-ready-${width}x${height}.png`, await page.screenshot());
      }
      await page.run(recordBoxes);
      await page.click('.go');
      await page.waitFor(() => document.querySelector('.fps-value')?.textContent === '60', [], {
        timeout: 60000,
        message: 'the race with its figures',
      });
      if (shots)
        writeFileSync(`${shots}/play-racing-${width}x${height}.png`, await page.screenshot());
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

describe('a race holds its own controls in WebKitGTK', () => {
  it('holds the engine and the preset from the press of Play: a click on another engine during the lights changes neither the setting nor what starts', async () => {
    await page.open('', {
      shell: {
        settings: storedSettings({ setupDone: true }),
        system: { ...linuxSystem, onlineEngine: true },
        answers: { save_settings: null, launch: null },
      },
    });
    await page.waitFor(() => document.querySelector('.home .go:enabled'));
    await page.click('.home .go');
    // The click on Online is given in the page, in the same turn as the check that the lights run
    // and the launch has not been asked for: however slow the machine, it lands in the lights.
    const during = await page.waitFor(
      () => {
        if (!document.querySelector('.lamp.lit')) return false;
        const radios = [...document.querySelectorAll('.panel [role=radio]')];
        const launched = window.__QV_CALLS__.some((c) => c.command === 'launch');
        document.querySelector('[aria-label=Engine] [role=radio]:nth-child(3)').click();
        return { launched, disabled: radios.every((radio) => radio.disabled) };
      },
      [],
      { message: 'the start lights' },
    );
    assert.deepEqual(during, { launched: false, disabled: true });
    const [launch] = await page.waitFor(() => {
      const calls = window.__QV_CALLS__.filter((c) => c.command === 'launch');
      return calls.length > 0 && calls;
    });
    assert.equal(launch.args.engine, 'compat');
    const saves = (await page.calls('save_settings')).map((c) => c.args.settings.engine);
    assert.deepEqual([...new Set(saves)], ['compat']);
    assert.equal(
      await page.run(
        () => document.querySelector('[aria-label=Engine] [aria-checked=true]').textContent,
      ),
      'Emulator',
    );
    assert.deepEqual(await page.errors(), []);
  });

  it('after a keyboard start the focus and its ring are on "Quit the game", the pickers are disabled and hold, and Enter stops the engine', async () => {
    await page.open('', {
      shell: {
        settings: storedSettings({ setupDone: true }),
        answers: { save_settings: null, launch: null, stop_engine: null },
      },
    });
    // In the launcher's window the page gives the start button the focus by itself.
    await page.waitFor(() => document.activeElement?.matches('.home .go:enabled'), [], {
      message: 'the focus on the start button',
    });
    await page.press('Enter');
    await page.waitFor(() => window.__QV_CALLS__.some((c) => c.command === 'launch'));
    await page.emit('engine://event', { t: 'hello', engine: 'quorvan-compat' });
    const onQuit = await page
      .waitFor(() => document.activeElement?.matches('.racing:not([inert]) .quit'))
      .catch(() => false);
    const focus = await page.run(() => ({
      text: document.activeElement?.textContent.trim(),
      ring: getComputedStyle(document.activeElement).boxShadow,
    }));
    assert.equal(onQuit, true, `the focus on ${focus.text}`);
    assert.match(focus.ring, /0px 0px 0px 5px/, 'the focus ring shows on "Quit the game"');
    if (shots) {
      mkdirSync(shots, { recursive: true });
      for (const [width, height] of [
        [1024, 640],
        [1280, 800],
      ]) {
        await page.resize(width, height);
        writeFileSync(`${shots}/play-racing-keys-${width}x${height}.png`, await page.screenshot());
      }
    }

    // Enter on it asks the engine to stop. The race goes on until the engine has ended.
    await page.press('Enter');
    await page.waitFor(() => window.__QV_CALLS__.some((c) => c.command === 'stop_engine'));

    // Every option of both pickers is disabled; a click on another engine or preset changes
    // nothing, neither the choice nor what tells the engine.
    const pickers = () =>
      page.run(() => ({
        disabled: [...document.querySelectorAll('.panel [role=radio]')].every((b) => b.disabled),
        chosen: [...document.querySelectorAll('.panel [role=radio][aria-checked=true]')].map((b) =>
          b.textContent.trim(),
        ),
        chip: document.querySelector('.chips .engine').textContent.trim(),
        tower: document.querySelector('.tower .status').textContent,
      }));
    const racing = await pickers();
    assert.equal(racing.disabled, true);
    assert.deepEqual(racing.chosen, ['Emulator', 'Balanced (recommended)']);
    for (const option of [
      '[aria-label=Engine] [role=radio]:nth-child(3)',
      '[aria-label="Graphics preset"] [role=radio]:nth-child(1)',
    ]) {
      await page.click(option).catch(() => {});
    }
    await page.settled();
    const after = await pickers();
    assert.deepEqual(after, racing);

    // The engine's end gives the pickers back.
    await page.emit('engine://exit', { code: 0, message: null });
    await page.waitFor(() => document.querySelector('.ready:not([inert]) .go:enabled'));
    assert.equal((await pickers()).disabled, false);
    await page.click('.panel [role=radio]:nth-child(3)');
    const saves = await page.waitFor(() => {
      const all = window.__QV_CALLS__.filter((c) => c.command === 'save_settings');
      return all.at(-1)?.args.settings.engine === 'online' && all.map((c) => c.args.settings);
    });
    assert.deepEqual(
      saves
        .slice(0, -1)
        .map((settings) => [settings.engine, settings.preset])
        .filter(([e, p]) => e !== 'compat' || p !== 'bilanciato'),
      [],
      'nothing else was saved before',
    );
    assert.deepEqual(await page.errors(), []);
  });
});
