import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  initialPadState,
  installGamepadNavigation,
  padFrame,
  type PadLike,
  type PadState,
  type VirtualButton,
} from '../../src/lib/nav/gamepad';

const FRAME_MS = 1000 / 60;

function pad(pressed: number[] = [], axes: number[] = [0, 0], id = 'Pad'): PadLike {
  const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i) }));
  return { id, connected: true, buttons, axes };
}

// Runs frames at 60 per second from `from` to before `to`, collecting what fired and when.
function run(state: PadState, pads: (PadLike | null)[], from: number, to: number, hasFocus = true) {
  const fired: [number, VirtualButton][] = [];
  for (let i = 0; from + i * FRAME_MS < to; i++) {
    const now = from + i * FRAME_MS;
    const frame = padFrame(state, pads, now, hasFocus);
    state = frame.state;
    for (const button of frame.fired) fired.push([now, button]);
  }
  return { state, fired };
}

describe('controller state machine', () => {
  it('holding the stick down for one second moves seven times: at once, after 360 ms, then every 110 ms', () => {
    const { fired } = run(initialPadState(), [pad([], [0, 0.9])], 0, 1000);
    expect(fired.map(([, button]) => button)).toEqual(Array(7).fill('down'));
    const times = fired.map(([t]) => Math.round(t));
    expect(times[0]).toBe(0);
    expect(times[1]).toBeGreaterThan(360);
    expect(times[1]).toBeLessThan(360 + FRAME_MS + 1);
    for (let i = 2; i < times.length; i++)
      expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(110);
  });

  it.each<[string, number[], number[], VirtualButton[]]>([
    ['stick at exactly 0.6 is not pressed', [], [0.6, -0.6], []],
    ['stick at exactly -0.6 is not pressed', [], [-0.6, 0.6], []],
    ['stick beyond 0.6 is pressed', [], [0.61, -0.61], ['up', 'right']],
    ['left and down from the stick', [], [-0.61, 0.61], ['down', 'left']],
    ['pad buttons 12 to 15', [12, 13, 14, 15], [], ['up', 'down', 'left', 'right']],
    ['A, B, LB, RB and Start', [0, 1, 4, 5, 9], [0, 0], ['a', 'b', 'lb', 'rb', 'start']],
    ['other buttons do nothing', [2, 3, 6, 7, 8, 16], [0, 0], []],
  ])('%s', (_name, buttons, axes, expected) => {
    expect(padFrame(initialPadState(), [pad(buttons, axes)], 0, true).fired).toEqual(expected);
  });

  it('fires a button that does not repeat once per press', () => {
    let { state, fired } = run(initialPadState(), [pad([0])], 0, 1000);
    expect(fired).toEqual([[0, 'a']]);
    ({ state, fired } = run(state, [pad()], 1000, 1100));
    ({ fired } = run(state, [pad([0])], 1100, 1200));
    expect(fired).toEqual([[1100, 'a']]);
  });

  it('evaluates nothing without the window focus and keeps held states meanwhile', () => {
    let { state, fired } = run(initialPadState(), [pad([13])], 0, 100);
    expect(fired.length).toBe(1);
    // Released while the window is in the background: not seen, so still held.
    ({ state, fired } = run(state, [pad()], 100, 1000, false));
    expect(fired).toEqual([]);
    expect(state.held.down).toBe(0);
    // Back in front and pressed: the hold counts from the old time, so it repeats at once.
    expect(padFrame(state, [pad([13])], 1000, true).fired).toEqual(['down']);
  });

  it('reports the first connected controller once per change, and null when the last goes', () => {
    const reports: (string | null)[] = [];
    let state = initialPadState();
    const sequence: (PadLike | null)[][] = [
      [],
      [null, { ...pad(), connected: false }],
      [null, pad([], [0, 0], 'One (USB)')],
      [pad([], [0, 0], 'One (USB)')],
      [pad([], [0, 0], 'Two'), pad([], [0, 0], 'One (USB)')],
      [pad([], [0, 0], 'Two')],
      [],
      [],
    ];
    for (const [i, pads] of sequence.entries()) {
      const frame = padFrame(state, pads, i * FRAME_MS, false);
      state = frame.state;
      if (frame.report !== undefined) reports.push(frame.report);
    }
    expect(reports).toEqual(['One (USB)', 'Two', null]);
  });

  it('counts a missing button as released and a missing axis as 0', () => {
    const bare: PadLike = { id: 'Bare', connected: true, buttons: [{ pressed: true }], axes: [] };
    expect(padFrame(initialPadState(), [bare], 0, true).fired).toEqual(['a']);
  });
});

// The browser around the poller: a controller list the test sets, display frames the test runs
// one at a time, and the window's connection events.
function fakeBrowser(initial: (PadLike | null)[] = []) {
  const browser = {
    pads: initial,
    frames: [] as ((now: number) => void)[],
    reports: [] as (string | null)[],
    reads: 0,
    now: 0,
    // Runs the frames requested so far, as the browser does at its next display frame.
    frame() {
      const due = browser.frames;
      browser.frames = [];
      browser.now += FRAME_MS;
      for (const tick of due) tick(browser.now);
    },
    connect(pads: (PadLike | null)[], event: 'gamepadconnected' | 'gamepaddisconnected') {
      browser.pads = pads;
      window.dispatchEvent(new Event(event));
    },
  };
  vi.stubGlobal('window', new EventTarget());
  vi.stubGlobal('document', { hasFocus: () => true, activeElement: null, body: null });
  vi.stubGlobal('navigator', {
    getGamepads: () => {
      browser.reads++;
      return browser.pads;
    },
  });
  vi.stubGlobal('requestAnimationFrame', (tick: (now: number) => void) =>
    browser.frames.push(tick),
  );
  installGamepadNavigation({
    back: () => {},
    switchSection: () => {},
    start: () => {},
    onPadChange: (id) => browser.reports.push(id),
  });
  return browser;
}

describe('controller poller', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('with no controller looks once at start and then asks for no display frame', () => {
    const browser = fakeBrowser();
    for (let i = 0; i < 10; i++) browser.frame();
    expect(browser.reads).toBe(1);
    expect(browser.frames).toEqual([]);
    expect(browser.reports).toEqual([]);
  });

  it('polls every frame while a controller is connected, and stops after reporting it gone', () => {
    const browser = fakeBrowser();
    browser.frame();
    browser.connect([pad()], 'gamepadconnected');
    // A second event while polling starts no second loop.
    browser.connect([pad()], 'gamepadconnected');
    for (let i = 0; i < 5; i++) browser.frame();
    expect(browser.reads).toBe(6);
    expect(browser.frames).toHaveLength(1);
    expect(browser.reports).toEqual(['Pad']);

    browser.connect([], 'gamepaddisconnected');
    for (let i = 0; i < 5; i++) browser.frame();
    expect(browser.reads).toBe(7);
    expect(browser.frames).toEqual([]);
    expect(browser.reports).toEqual(['Pad', null]);
  });

  it('a controller already connected at start is polled from the first frame', () => {
    const browser = fakeBrowser([null, pad([], [0, 0], 'Early')]);
    for (let i = 0; i < 3; i++) browser.frame();
    expect(browser.reads).toBe(3);
    expect(browser.frames).toHaveLength(1);
    expect(browser.reports).toEqual(['Early']);
  });
});
