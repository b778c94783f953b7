// The setup wizard in WebKitGTK at the smallest window: a control that takes the focus, from the
// keyboard or at the start of a step, lies whole between the top of the scrolling area and the
// action row that stays over its bottom; a step's content ends above that row; the column keeps
// its place when the area's scrollbar comes. And, against a fake shell, a folder or file that the
// user picks while the automatic search still inspects its own stays picked, as the latest of two
// picks does when the first answers late; while a pick is read, its card names it and keeps its
// height.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { storedSettings } from '../e2e/fake-shell.mjs';
import { firmwareReport, keysReport, scanOf } from '../e2e/wizard-answers.mjs';
import { startWebKit } from './webkit.mjs';

const shots = process.env.QV_SHOTS;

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

// Where the step's parts lie in the scrolling area: the rail's top, the focused element and the
// action row.
const stepPlace = () =>
  page.run(
    () =>
      new Promise((done) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const area = document.querySelector('main.setup').getBoundingClientRect();
            const focused = document.activeElement;
            const box = focused.getBoundingClientRect();
            done({
              title: document.querySelector('.wizard .panel h1')?.textContent.trim(),
              railTop: document.querySelector('.rail').getBoundingClientRect().top,
              areaTop: area.top,
              areaBottom: area.bottom,
              inPanel: focused.closest('.panel') !== null,
              name: focused.textContent.trim().slice(0, 30),
              top: box.top,
              bottom: box.bottom,
              rowTop: document.querySelector('.actions').getBoundingClientRect().top,
            });
          }),
        ),
      ),
  );

const scrollToEnd = () =>
  page.run(() => {
    const area = document.querySelector('main.setup');
    area.scrollTop = area.scrollHeight;
    return area.scrollTop;
  });

describe('a wizard step opens at its top in WebKitGTK', () => {
  it('after a scrolled step, forward and back, the rail is in view and the first control has the focus, whole', async () => {
    await page.open('?page=setup', { width: 1024, height: 640 });
    await page.waitFor(() => document.querySelector('.wizard .language'));
    // Each step is left scrolled to its end, by Next (with what must be ready first) or Back.
    const road = [
      ['next', 'Your game', '.package .size'],
      ['next', 'Keys and firmware', '.card.firmware.ok'],
      ['next', 'Choose the engine', '.engine-card'],
      ['back', 'Keys and firmware', '.card.firmware.ok'],
      ['back', 'Your game', '.package .size'],
      ['back', "Let's prepare your copy", '.language'],
      ['next', 'Your game', '.package .size'],
      ['next', 'Keys and firmware', '.card.firmware.ok'],
    ];
    let scrolledSome = false;
    const tall = [];
    for (const [way, title, ready] of road) {
      scrolledSome = (await scrollToEnd()) > 0 || scrolledSome;
      const button = way === 'next' ? '.actions .main' : '.actions .back';
      // Next is disabled while an automatic inspection runs. It is pressed in the page, in the
      // same turn as the check that it is enabled: a press from outside could land on it disabled,
      // and one given again after a slow step change would land on the next step's button.
      await page.waitFor(
        (b) => {
          const at = document.querySelector(b);
          if (at.disabled) return false;
          at.click();
          return true;
        },
        [button],
        { message: `${button} enabled` },
      );
      await page.waitFor(
        (t, r) =>
          document.querySelector('.wizard .panel h1')?.textContent.trim() === t &&
          document.querySelector(r),
        [title, ready],
        { message: title },
      );
      const seen = await stepPlace();
      const where = `${way} to ${title}: ${JSON.stringify(seen)}`;
      assert.ok(seen.railTop >= seen.areaTop && seen.railTop < seen.areaBottom, where);
      assert.ok(seen.inPanel, `the focus is on the step's first control; ${where}`);
      // Whole, unless it cannot be with the rail in view (an engine card is taller than the room
      // under the rail at 1024×640): then its top part shows.
      const fitsUnderRail = seen.bottom - (seen.railTop - seen.areaTop) <= seen.rowTop;
      assert.ok(seen.top >= seen.areaTop, where);
      assert.ok(fitsUnderRail ? seen.bottom <= seen.rowTop : seen.top < seen.rowTop - 100, where);
      if (!fitsUnderRail) tall.push(title);
      if (title === 'Keys and firmware' && way === 'next' && process.env.QV_SHOTS) {
        const { writeFileSync, mkdirSync } = await import('node:fs');
        mkdirSync(process.env.QV_SHOTS, { recursive: true });
        writeFileSync(`${process.env.QV_SHOTS}/wizard-keys-1024x640.png`, await page.screenshot());
      }
    }
    assert.ok(scrolledSome, 'some step scrolls at 1024×640');
    assert.deepEqual(tall, ['Choose the engine']);
    assert.deepEqual(await page.errors(), []);
  });

  // The case: Welcome's language row, focused at the start. And the keys card's button,
  // which the window at 1280×800 shows at the top of the area and 1024×640 under the action row.
  for (const [query, ready, control] of [
    ['', '.language', '.language [tabindex="0"]'],
    ['?page=setup&step=2', '.card.firmware.ok', '.card.keys button'],
  ]) {
    it(`brings the focused control back clear of the action row when the window shrinks (${control})`, async () => {
      await page.open(query, { width: 1280, height: 800 });
      await page.waitFor((r) => document.querySelector(r), [ready]);
      await page.run((c) => document.querySelector(c).focus(), control);
      await page.waitFor((c) => document.activeElement === document.querySelector(c), [control]);
      await page.resize(1024, 640);
      const seen = await page
        .waitFor(
          () => {
            const box = document.activeElement.getBoundingClientRect();
            const area = document.querySelector('main.setup').getBoundingClientRect();
            const row = document.querySelector('.actions').getBoundingClientRect();
            return box.top >= area.top && box.bottom <= row.top && { box, row };
          },
          [],
          { timeout: 60000 },
        )
        .catch(() => null);
      assert.ok(seen, `the focused ${control} lies whole above the action row after the resize`);
    });
  }
});

// The text's ink (its glyphs as drawn, which the slanted display face pushes past the advance)
// against the element's box: what lies outside is not repainted when the element goes.
function inkOutside(selector) {
  const element = document.querySelector(selector);
  const style = getComputedStyle(element);
  const text = element.textContent.trim();
  const last = element.lastChild;
  const range = document.createRange();
  range.setStart(last, last.textContent.trimEnd().length - 1);
  range.setEnd(last, last.textContent.trimEnd().length);
  const lastChar = range.getBoundingClientRect();
  const canvas = document.createElement('canvas').getContext('2d');
  canvas.font = `${style.fontStyle} ${style.fontWeight} expanded ${style.fontSize} Archivo`;
  const glyph = canvas.measureText(text.at(-1));
  const whole = canvas.measureText(text);
  const box = element.getBoundingClientRect();
  const baseline = lastChar.top + whole.fontBoundingBoxAscent;
  const first = range.cloneRange();
  first.setStart(element.firstChild, 0);
  first.setEnd(element.firstChild, 1);
  return {
    top:
      box.top -
      (first.getBoundingClientRect().top +
        whole.fontBoundingBoxAscent -
        whole.actualBoundingBoxAscent),
    right: lastChar.left + glyph.actualBoundingBoxRight - box.right,
    bottom: baseline + whole.actualBoundingBoxDescent - box.bottom,
  };
}

describe('marks of the wizard in WebKitGTK at 1024×640', () => {
  for (const lang of ['en', 'it']) {
    it(`keeps each engine card's name clear of the chosen card's tick (${lang})`, async () => {
      await page.open(`?page=setup&step=3&lang=${lang}`, { width: 1024, height: 640 });
      await page.waitFor(() => document.querySelector('.engine-card[data-engine=native]:enabled'));
      for (const engine of ['native', 'compat', 'online']) {
        await page.click(`.engine-card[data-engine=${engine}]`);
        const seen = await page.run((e) => {
          const card = document.querySelector(`.engine-card[data-engine=${e}]`);
          const name = card.querySelector('.engine-name');
          const box = card.getBoundingClientRect();
          const tick = getComputedStyle(card, '::after');
          const mark = {
            left: box.right - parseFloat(tick.right) - parseFloat(tick.width),
            top: box.top + parseFloat(tick.top),
          };
          mark.bottom = mark.top + parseFloat(tick.height);
          const title = name.getBoundingClientRect();
          const lineHeight = parseFloat(getComputedStyle(name).lineHeight);
          return {
            name: name.textContent,
            apart: title.right <= mark.left || title.bottom <= mark.top || title.top >= mark.bottom,
            oneLine: title.height < lineHeight * 1.5,
            title: [title.left, title.right, title.top, title.bottom],
            mark,
          };
        }, engine);
        assert.ok(seen.apart, JSON.stringify(seen));
        assert.ok(seen.oneLine, `${seen.name} on one line: ${JSON.stringify(seen)}`);
      }
    });
  }

  it("draws each step's slanted title inside its own box", async () => {
    for (const step of [0, 1, 2, 3]) {
      await page.open(`?page=setup&step=${step}`, { width: 1024, height: 640 });
      await page.waitFor(() => document.querySelector('.wizard .panel h1'));
      await page.settled();
      const ink = await page.run(inkOutside, '.wizard .panel h1');
      assert.ok(
        ink.top <= 0 && ink.right <= 0 && ink.bottom <= 0,
        `step ${step}: ${JSON.stringify(ink)}`,
      );
    }
  });
});

// The automatic search's finds, one of each, a file or folder of the user's own, and one on a slow
// disk.
const FOUND = { game: '/games/found', keys: '/found/prod.keys', firmware: '/found/fw.zip' };
const MINE = { game: '/games/mine', keys: '/mine/prod.keys', firmware: '/mine/fw.zip' };
const SLOW = { game: '/games/slow', keys: '/slow/prod.keys', firmware: '/slow/fw.zip' };

// Each finding: the command that inspects it, its answer for a path, the step that shows it, what
// that step says while the search looks for it and while the user's pick is read, the user's
// button, where the step shows the path it took, what lies below what its answer shows (in the
// card, or the step's end) and the setting that stores it.
const FINDINGS = [
  {
    name: 'the game folder',
    command: 'scan_game_folder',
    answer: (path) => scanOf(path),
    title: 'Your game',
    looking: ['.panel .looking', 'Looking for the game…'],
    reading: '.panel .reading',
    choose: '.panel .buttons .primary',
    shown: '.panel > .path',
    below: '.panel > :last-child',
    setting: 'gameFolder',
    found: FOUND.game,
    mine: MINE.game,
    slow: SLOW.game,
  },
  {
    name: 'the keys',
    command: 'inspect_keys',
    answer: (path) => keysReport(path),
    title: 'Keys and firmware',
    looking: ['.card.keys .looking', 'Looking for prod.keys…'],
    reading: '.card.keys .reading',
    choose: '.card.keys .primary',
    shown: '.card.keys .path',
    below: '.card.keys .buttons',
    setting: 'prodKeys',
    found: FOUND.keys,
    mine: MINE.keys,
    slow: SLOW.keys,
  },
  {
    name: 'the firmware',
    command: 'inspect_firmware',
    answer: (path) => firmwareReport(path),
    title: 'Keys and firmware',
    looking: ['.card.firmware .looking', 'Looking for the firmware…'],
    reading: '.card.firmware .reading',
    choose: '.card.firmware .ghost',
    shown: '.card.firmware .path',
    below: '.card.firmware .buttons',
    setting: 'firmware',
    found: FOUND.firmware,
    mine: MINE.firmware,
    slow: SLOW.firmware,
  },
];

// Presses the wizard's Next (or Back) once it is enabled, in the page (see the step road above).
const pressWhenEnabled = (button) =>
  page.waitFor(
    (b) => {
      const at = document.querySelector(b);
      if (!at || at.disabled) return false;
      at.click();
      return true;
    },
    [button],
    { message: `${button} enabled` },
  );

// The words of the wizard that the tests of the findings look for, in Italian.
const ITALIAN = {
  'Your game': 'Il tuo gioco',
  'Keys and firmware': 'Chiavi e firmware',
  'Reading the files…': 'Leggo i file…',
};
const inLanguage = (lang, words) => (lang === 'it' ? ITALIAN[words] : words);

const titleIs = (title, lang = 'en') =>
  page.waitFor(
    (t) => document.querySelector('.wizard .panel h1')?.textContent.trim() === t,
    [inLanguage(lang, title)],
  );

// The automatic search finds one of each.
const FOUND_ALL = { gameFolders: [FOUND.game], keys: [FOUND.keys], firmware: [FOUND.firmware] };

// Presses Next, once enabled, up to the step that shows `finding`.
async function goToStepOf(finding, lang = 'en') {
  for (const title of ['Your game', 'Keys and firmware']) {
    await pressWhenEnabled('.actions .main');
    await titleIs(title, lang);
    if (title === finding.title) break;
  }
}

// On the welcome step, changes the language, which saves the settings as they stand: answers the
// paths of that save.
async function pathsSavedByALanguageChange() {
  await titleIs("Let's prepare your copy");
  await page.click('.language [role=radio]:nth-child(2)');
  return page.waitFor(
    () =>
      window.__QV_CALLS__.findLast(
        (c) => c.command === 'save_settings' && c.args.settings.ui.language === 'en',
      )?.args.settings.paths,
  );
}

describe("the user's pick wins over a late automatic answer in WebKitGTK", () => {
  for (const finding of FINDINGS) {
    it(`${finding.name}: the step says it is looking; a pick meanwhile stays on screen and in the settings`, async () => {
      const game = finding.command === 'scan_game_folder';
      await page.open('', {
        shell: {
          settings: storedSettings(),
          answers: {
            find_candidates: FOUND_ALL,
            scan_game_folder: scanOf(FOUND.game),
            inspect_keys: keysReport(FOUND.keys),
            inspect_firmware: firmwareReport(FOUND.firmware),
            components_status: { error: 'not needed here' },
            save_settings: null,
          },
          // For the game, the search itself is held too until the user is on the game's step, as a
          // slow disk would hold it.
          hold: game ? ['find_candidates', finding.command] : [finding.command],
        },
      });
      await goToStepOf(finding);
      if (game) await page.release('find_candidates');
      await page.waitFor(
        (c) => window.__QV_CALLS__.some((x) => x.command === c),
        [finding.command],
      );
      const [where, words] = finding.looking;
      await page.waitFor(
        (s, w) => document.querySelector(s)?.textContent.trim() === w,
        [where, words],
      );
      if (shots && !game) {
        mkdirSync(shots, { recursive: true });
        for (const [width, height] of [
          [1280, 800],
          [1024, 640],
        ]) {
          await page.resize(width, height);
          const name = `wizard-looking-for-${finding.setting}-${width}x${height}.png`;
          writeFileSync(`${shots}/${name}`, await page.screenshot());
        }
        await page.resize(1280, 800);
      }

      // The user picks their own while the search's inspection is held, as a sleeping disk holds it.
      await page.configure({
        hold: [],
        pick: finding.mine,
        answers: { [finding.command]: finding.answer(finding.mine) },
      });
      await page.click(finding.choose);
      const shownNow = () =>
        page.run((s) => document.querySelector(s)?.textContent.trim() ?? null, finding.shown);
      await page.waitFor(
        (s, p) => document.querySelector(s)?.textContent.trim() === p,
        [finding.shown, finding.mine],
      );
      assert.equal(await page.run((s) => document.querySelector(s), where), null);

      // The search's answer comes now, late; the page has taken it, or dropped it, by the time
      // the release returns (it is handled without waiting for anything else).
      await page.configure({ answers: { [finding.command]: finding.answer(finding.found) } });
      await page.release(finding.command);
      assert.equal(await shownNow(), finding.mine);

      // A change of language saves the settings as they stand after that answer.
      await pressWhenEnabled('.actions .back');
      if (!game) await pressWhenEnabled('.actions .back');
      const saved = await pathsSavedByALanguageChange();
      assert.equal(saved[finding.setting], finding.mine);
      const calls = await page.calls(finding.command);
      assert.deepEqual(
        calls.map((c) => c.args.path),
        [finding.found, finding.mine],
      );
      // The chooser opened where the search's find, being read, was.
      assert.deepEqual(
        (await page.picks()).map((options) => options.defaultPath),
        [finding.found],
      );
      assert.deepEqual(await page.errors(), []);
    });
  }
});

const nextDisabled = () => page.run(() => document.querySelector('.actions .main').disabled);
const shownPath = (finding) =>
  page.run((s) => document.querySelector(s)?.textContent.trim() ?? null, finding.shown);

// The answers of the three findings for every path of the tests.
const ANSWERS = Object.fromEntries(
  FINDINGS.map((finding) => [
    finding.command,
    Object.fromEntries(
      [finding.found, finding.mine, finding.slow].map((path) => [path, finding.answer(path)]),
    ),
  ]),
);

describe('the latest pick wins over an earlier one that answers late in WebKitGTK', () => {
  for (const finding of FINDINGS) {
    it(`${finding.name}: the card reads the pick, Next waits for the latest alone, and the late answer changes nothing`, async () => {
      const game = finding.command === 'scan_game_folder';
      await page.open('', {
        shell: {
          settings: storedSettings(),
          answers: {
            find_candidates: FOUND_ALL,
            components_status: { error: 'not needed here' },
            save_settings: null,
          },
          byPath: ANSWERS,
          hold: [{ command: finding.command, path: finding.slow }],
        },
      });
      await goToStepOf(finding);
      await page.waitFor(
        (s, p) => document.querySelector(s)?.textContent.trim() === p,
        [finding.shown, finding.found],
      );
      await page.waitFor(() => !document.querySelector('.actions .main').disabled, [], {
        message: "Next open with the search's finds",
      });

      // The user picks a file on a slow disk: the card says it is reading it, and Next waits.
      await page.configure({ pick: finding.slow });
      await page.click(finding.choose);
      await page.waitFor(
        (s) => document.querySelector(s)?.textContent.trim() === 'Reading the files…',
        [finding.reading],
        { message: 'the card reading the pick' },
      );
      assert.equal(await nextDisabled(), true);

      // Then another, which answers at once: Next waits no more for the first.
      await page.configure({ pick: finding.mine });
      await page.click(finding.choose);
      await page.waitFor(
        (s, p) => document.querySelector(s)?.textContent.trim() === p,
        [finding.shown, finding.mine],
      );
      assert.equal(await page.run((s) => document.querySelector(s), finding.reading), null);
      assert.equal(await nextDisabled(), false);
      // For the game, the user goes on meanwhile, out of sight of the folder.
      if (game) {
        await pressWhenEnabled('.actions .main');
        await titleIs('Keys and firmware');
      }

      // The slow disk answers now: nothing changes, on screen or in the settings.
      await page.release(finding.command);
      await page.settled();
      if (game) {
        await pressWhenEnabled('.actions .back');
        await titleIs(finding.title);
      }
      assert.equal(await shownPath(finding), finding.mine);
      for (let back = game ? 1 : 2; back > 0; back--) await pressWhenEnabled('.actions .back');
      const saved = await pathsSavedByALanguageChange();
      assert.equal(saved[finding.setting], finding.mine);
      if (game) assert.equal(saved.base, `${finding.mine}/base.nsp`);
      assert.deepEqual(
        (await page.calls(finding.command)).map((c) => c.args.path),
        [finding.found, finding.slow, finding.mine],
      );
      // Each chooser opened where the current pick was.
      assert.deepEqual(
        (await page.picks()).map((options) => options.defaultPath),
        [finding.found, finding.slow],
      );
      assert.equal(await page.run(() => document.querySelectorAll('.toast').length), 0);
      assert.deepEqual(await page.errors(), []);
    });
  }
});

// What an answer's part of the step moves when it changes its height, after two frames: what lies
// below it (its bottom, from the step's top), Next, and the height of the scrolling area's content,
// for a window that shows the whole step and one that scrolls it.
const placesBelow = (finding) =>
  page.run(
    (below) =>
      new Promise((done) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() =>
            done({
              below:
                document.querySelector(below).getBoundingClientRect().bottom -
                document.querySelector('.panel').getBoundingClientRect().top,
              nextTop: document.querySelector('.actions .main').getBoundingClientRect().top,
              contentHeight: document.querySelector('main.setup').scrollHeight,
            }),
          ),
        ),
      ),
    finding.below,
  );

describe("a pick being read keeps its card's place in WebKitGTK", () => {
  for (const finding of FINDINGS) {
    for (const lang of ['en', 'it']) {
      it(`${finding.name} (${lang}): the card names the pick and says it reads it, and nothing below it moves, at 1280×800 and 1024×640`, async () => {
        await page.open('', {
          shell: {
            settings: storedSettings({ ui: { language: lang } }),
            answers: {
              find_candidates: FOUND_ALL,
              components_status: { error: 'not needed here' },
              save_settings: null,
            },
            byPath: ANSWERS,
          },
        });
        await goToStepOf(finding, lang);
        await page.waitFor(
          (s, p) => document.querySelector(s)?.textContent.trim() === p,
          [finding.shown, finding.found],
        );
        await page.waitFor(() => !document.querySelector('.actions .main').disabled, [], {
          message: "Next open with the search's finds",
        });
        const reading = inLanguage(lang, 'Reading the files…');

        // At each size the user picks another by the keyboard, whose answer the disk holds.
        for (const [width, height, pick] of [
          [1280, 800, finding.slow],
          [1024, 640, finding.mine],
        ]) {
          const where = `${width}×${height}, ${pick}`;
          await page.resize(width, height);
          await page.run((s) => document.querySelector(s).focus(), finding.choose);
          const before = await placesBelow(finding);
          await page.configure({ pick, hold: [{ command: finding.command, path: pick }] });
          await page.press('Enter');
          await page.waitFor(
            (s, w) => document.querySelector(s)?.textContent.trim() === w,
            [finding.reading, reading],
            { message: `the card reading the pick (${where})` },
          );
          assert.equal(await shownPath(finding), pick, `the card names the pick (${where})`);
          const whileReading = await placesBelow(finding);
          if (shots) {
            mkdirSync(shots, { recursive: true });
            const name = `wizard-reading-${finding.setting}-${lang}-${width}x${height}.png`;
            writeFileSync(`${shots}/${name}`, await page.screenshot());
          }

          await page.release(finding.command);
          await page.waitFor((s) => !document.querySelector(s), [finding.reading], {
            message: `the answer for ${pick}`,
          });
          assert.equal(await shownPath(finding), pick);
          const answered = await placesBelow(finding);
          assert.deepEqual(
            { whileReading, answered },
            { whileReading: before, answered: before },
            where,
          );
          assert.equal(
            await page.run(
              (s) => document.activeElement === document.querySelector(s),
              finding.choose,
            ),
            true,
            `the focus stays on the button that picked (${where})`,
          );
        }
        assert.deepEqual(
          (await page.calls(finding.command)).map((c) => c.args.path),
          [finding.found, finding.slow, finding.mine],
        );
        assert.deepEqual(await page.errors(), []);
      });
    }
  }
});
