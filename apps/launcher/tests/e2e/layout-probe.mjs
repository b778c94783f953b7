// Runs in the page, in either engine: the boxes that a toast must not move, and whether the tower
// has to scroll. Self-contained, since the test runners send its source to the page.
export function toastLayout() {
  const box = (selector) => {
    const { top, bottom, left, right } = document.querySelector(selector).getBoundingClientRect();
    return { top, bottom, left, right };
  };
  const tower = document.querySelector('.tower');
  return {
    body: box('.body'),
    tower: box('.tower'),
    page: box('#page'),
    status: box('.tower .status'),
    towerScrolls: tower.scrollHeight > tower.clientHeight,
  };
}

// Runs in the page, in either engine: whether the Play page's start button, its reason, the first
// row of the engine picker and the two pickers whole lie in the part of the window where the page
// is seen (its scrolling area, cut by the viewport), how far that area is scrolled, and where the
// panels start.
export function playLayout() {
  const area = document.querySelector('#page');
  const box = area.getBoundingClientRect();
  const seen = {
    top: Math.max(box.top, 0),
    bottom: Math.min(box.bottom, innerHeight),
    left: Math.max(box.left, 0),
    right: Math.min(box.right - (area.offsetWidth - area.clientWidth), innerWidth),
  };
  const inView = (element) => {
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return (
      r.width > 0 &&
      r.top >= seen.top - 0.5 &&
      r.bottom <= seen.bottom + 0.5 &&
      r.left >= seen.left - 0.5 &&
      r.right <= seen.right + 0.5
    );
  };
  const [engine, preset] = document.querySelectorAll('.panels [role="radiogroup"]');
  const options = [...engine.querySelectorAll('[role="radio"]')];
  const firstTop = Math.min(...options.map((o) => o.getBoundingClientRect().top));
  const firstRow = options.filter((o) => o.getBoundingClientRect().top < firstTop + 1);
  const bottom = (element) => Math.round(element.getBoundingClientRect().bottom);
  return {
    scrolled: area.scrollTop,
    seenBottom: seen.bottom,
    start: inView(document.querySelector('.go')),
    reason: inView(document.querySelector('#go-reason')),
    engineFirstRow: firstRow.every(inView),
    engine: inView(engine),
    preset: inView(preset),
    panelsTop: document.querySelector('.panels').getBoundingClientRect().top,
    bottoms: {
      start: bottom(document.querySelector('.go')),
      engine: bottom(engine),
      preset: bottom(preset),
    },
  };
}

// The windows the Play page is checked at, and what of it must be in view there without scrolling:
// at the smallest window the start button and the engine picker's first row, at the window the
// launcher opens with the engine and preset pickers whole.
export const PLAY_VIEWS = [
  { width: 1024, height: 640, lang: 'en', whole: false },
  { width: 1024, height: 640, lang: 'it', whole: false },
  { width: 1280, height: 800, lang: 'en', whole: true },
  { width: 1280, height: 800, lang: 'it', whole: true },
];

// Runs in the test: what of `layout` (from playLayout) falls short of `view`, in words.
export function playLayoutFaults(layout, view) {
  const wanted = ['start', 'engineFirstRow', ...(view.whole ? ['engine', 'preset'] : [])];
  if (layout.reason !== null) wanted.push('reason');
  const faults = wanted
    .filter((part) => layout[part] !== true)
    .map(
      (part) =>
        `${part} not in view (bottoms ${JSON.stringify(layout.bottoms)}, seen to ${layout.seenBottom})`,
    );
  if (layout.scrolled !== 0) faults.push(`scrolled by ${layout.scrolled}`);
  return faults;
}
