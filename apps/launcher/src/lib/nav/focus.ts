// Spatial focus movement: the arrow keys (and the controller's stick) move the keyboard focus to
// the nearest control on screen in that direction.
export type Direction = 'up' | 'down' | 'left' | 'right';

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

// A candidate overlapping the focused box by up to this much still lies in the asked direction.
export const OVERLAP_TOLERANCE_PX = 2;
// How much a sideways offset of the centres weighs against the straight gap.
export const OFFSET_WEIGHT = 2.2;

const CANDIDATES = [
  'button:not([disabled])',
  '[href]',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

// The score of `to` seen from `from` in the direction, or null when it does not lie that way.
export function scoreCandidate(from: Box, to: Box, dir: Direction): number | null {
  const fromX = (from.left + from.right) / 2;
  const fromY = (from.top + from.bottom) / 2;
  const toX = (to.left + to.right) / 2;
  const toY = (to.top + to.bottom) / 2;
  let gap: number;
  let offset: number;
  switch (dir) {
    case 'up':
      if (to.bottom > from.top + OVERLAP_TOLERANCE_PX) return null;
      gap = from.top - to.bottom;
      offset = Math.abs(toX - fromX);
      break;
    case 'down':
      if (to.top < from.bottom - OVERLAP_TOLERANCE_PX) return null;
      gap = to.top - from.bottom;
      offset = Math.abs(toX - fromX);
      break;
    case 'left':
      if (to.right > from.left + OVERLAP_TOLERANCE_PX) return null;
      gap = from.left - to.right;
      offset = Math.abs(toY - fromY);
      break;
    case 'right':
      if (to.left < from.right - OVERLAP_TOLERANCE_PX) return null;
      gap = to.left - from.right;
      offset = Math.abs(toY - fromY);
      break;
  }
  return Math.max(gap, 0) + OFFSET_WEIGHT * offset;
}

// The index of the best candidate (lowest score, the earlier one on a tie), or -1.
export function pickCandidate(from: Box, candidates: readonly Box[], dir: Direction): number {
  let best = -1;
  let bestScore = Infinity;
  candidates.forEach((box, index) => {
    const score = scoreCandidate(from, box, dir);
    if (score !== null && score < bestScore) {
      best = index;
      bestScore = score;
    }
  });
  return best;
}

// The region that confines movement: the last marked scope in document order, else the document.
export function currentScope(doc: Document = document): ParentNode {
  const scopes = doc.querySelectorAll('[data-nav-scope]');
  return scopes.length > 0 ? scopes[scopes.length - 1] : doc;
}

function isVisible(element: HTMLElement): boolean {
  const box = element.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) return false;
  const style = getComputedStyle(element);
  return style.visibility !== 'hidden' && style.display !== 'none';
}

export function focusCandidates(scope: ParentNode = currentScope()): HTMLElement[] {
  return Array.from(scope.querySelectorAll<HTMLElement>(CANDIDATES)).filter(
    (element) => !element.closest('[data-nav-skip]') && isVisible(element),
  );
}

// The entry of a navigation list that stands for what is shown now (the section tower's current
// section).
const CURRENT_ENTRY = '[aria-current="page"]';

export function nothingFocused(): boolean {
  const active = document.activeElement;
  return !active || active === document.body;
}

// Gives the focus where it starts: the element marked to be focused first, else the entry of what
// is shown now, else the first focusable element; true when one of them took it.
export function focusStart(candidates: HTMLElement[] = focusCandidates()): boolean {
  const marked = document.querySelector<HTMLElement>('[data-autofocus]');
  const current = candidates.find((element) => element.matches(CURRENT_ENTRY));
  for (const element of [marked, current, candidates[0]]) {
    if (!element) continue;
    element.focus();
    // A disabled or hidden element does not take the focus: the next one is tried.
    if (document.activeElement === element) return true;
  }
  return false;
}

// From `delayMs` on, gives the focus its start while nothing holds it. When nothing can take it
// yet (the page is still being built), it tries again on every change of the document until
// something does or the returned function is called, so a slow start-up cannot leave the window
// without a focus.
export function watchFocus(delayMs: number): () => void {
  let observer: MutationObserver | undefined;
  const landed = () => !nothingFocused() || focusStart();
  const timer = setTimeout(() => {
    if (landed()) return;
    observer = new MutationObserver(() => {
      if (landed()) observer?.disconnect();
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  }, delayMs);
  return () => {
    clearTimeout(timer);
    observer?.disconnect();
  };
}

// Moves the focus one step in the direction; true when an element received it.
export function moveFocus(dir: Direction): boolean {
  const candidates = focusCandidates();
  const active = document.activeElement as HTMLElement | null;
  if (!active || active === document.body || !candidates.includes(active)) {
    return focusStart(candidates);
  }
  const others = candidates.filter((element) => element !== active);
  const index = pickCandidate(
    active.getBoundingClientRect(),
    others.map((element) => element.getBoundingClientRect()),
    dir,
  );
  if (index < 0) return false;
  others[index].focus();
  others[index].scrollIntoView({ block: 'nearest', inline: 'nearest' });
  return true;
}
