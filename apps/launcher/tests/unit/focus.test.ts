// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { moveFocus, pickCandidate, type Box, type Direction } from '../../src/lib/nav/focus';

const box = (left: number, top: number, width = 100, height = 40): Box => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});

describe('pickCandidate on plain rectangles', () => {
  const from = box(100, 100); // 100..200 × 100..140, centre (150, 120)
  it.each<[string, Direction, Box[], number]>([
    // 30 px straight below (score 30) beats 10 px below but 20 px aside (10 + 2.2 × 20 = 54).
    ['aligned but farther wins', 'down', [box(120, 150), box(100, 170)], 1],
    ['up: the mirror case', 'up', [box(120, 50), box(100, 30)], 1],
    ['left: offset measured vertically', 'left', [box(-10, 120), box(-30, 100)], 1],
    ['right: offset measured vertically', 'right', [box(210, 120), box(230, 100)], 1],
    // Overlapping by 2 px still counts (gap 0); by 3 px it does not lie below at all.
    ['2 px overlap counts', 'down', [box(100, 138)], 0],
    ['3 px overlap is skipped', 'down', [box(100, 137)], -1],
    ['nothing that way', 'up', [box(100, 200), box(300, 100)], -1],
    // Equal scores keep the earlier candidate in document order.
    ['a tie keeps document order', 'down', [box(150, 160), box(50, 160)], 0],
    ['a lower score later in order wins', 'down', [box(150, 190), box(100, 160)], 1],
  ])('%s', (_name, dir, candidates, expected) => {
    expect(pickCandidate(from, candidates, dir)).toBe(expected);
  });
});

// Elements are laid out by a data-box attribute: "left top width height".
function layout(html: string): void {
  document.body.innerHTML = html;
  for (const element of document.querySelectorAll<HTMLElement>('[data-box]')) {
    const [l, t, w, h] = element.dataset.box!.split(' ').map(Number);
    const rect = { ...box(l, t, w, h), x: l, y: t, width: w, height: h };
    element.getBoundingClientRect = () => ({ ...rect, toJSON: () => rect }) as DOMRect;
  }
}
const focusedId = () => (document.activeElement as HTMLElement | null)?.id ?? null;

describe('moveFocus in a document', () => {
  afterEach(() => {
    (document.activeElement as HTMLElement | null)?.blur();
    document.body.innerHTML = '';
  });

  it('with nothing focused, takes the first autofocus element of the whole document, outside any scope', () => {
    layout(`
      <button id="first" data-box="0 0 100 40">first</button>
      <button id="auto" data-autofocus data-box="0 100 100 40">auto</button>
      <div data-nav-scope><button id="inner" data-box="0 200 100 40">inner</button></div>`);
    expect(moveFocus('up')).toBe(true);
    expect(focusedId()).toBe('auto');
  });

  it('without autofocus, takes the first candidate of the last scope, skipping what cannot take focus', () => {
    layout(`
      <div data-nav-scope><button id="a" data-box="0 0 100 40">a</button></div>
      <div data-nav-scope>
        <button id="disabled" disabled data-box="0 100 100 40">x</button>
        <div data-nav-skip><button id="skipped" data-box="0 140 100 40">x</button></div>
        <button id="hidden" style="visibility: hidden" data-box="0 180 100 40">x</button>
        <button id="flat" data-box="0 220 100 0">x</button>
        <span id="minus" tabindex="-1" data-box="0 260 100 40">x</span>
        <input id="hiddenInput" type="hidden" data-box="0 300 100 40" />
        <span id="span" tabindex="0" data-box="0 400 100 40">b</span>
        <button id="c" data-box="0 500 100 40">c</button>
      </div>`);
    expect(moveFocus('down')).toBe(true);
    expect(focusedId()).toBe('span');
    expect(moveFocus('down')).toBe(true);
    expect(focusedId()).toBe('c');
    // The first scope lies above, but only the last one counts.
    expect(moveFocus('up')).toBe(true);
    expect(focusedId()).toBe('span');
    expect(moveFocus('up')).toBe(false);
    expect(focusedId()).toBe('span');
  });

  it('from a focused element outside the scope, starts again from autofocus or the first candidate', () => {
    layout(`
      <button id="outside" data-box="0 0 100 40">o</button>
      <div data-nav-scope><button id="in1" data-box="0 100 100 40">1</button><button id="in2" data-box="0 200 100 40">2</button></div>`);
    document.getElementById('outside')!.focus();
    expect(moveFocus('down')).toBe(true);
    expect(focusedId()).toBe('in1');
  });

  it('reports false when the document has nothing to focus', () => {
    layout(`<div data-nav-skip><button data-box="0 0 100 40">x</button></div>`);
    expect(moveFocus('down')).toBe(false);
  });
});
