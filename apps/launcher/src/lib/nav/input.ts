// Which input moves the focus: keys (the keyboard, or a controller, whose buttons arrive as key
// presses and actions) or a pointer. The page keeps this itself, on the document root's
// `data-input` attribute, and draws its focus rings only under keys: WebKitGTK's own
// :focus-visible stops matching after any mouse click, also on the elements that the arrow keys
// focus afterwards, so it cannot tell when a ring is due.
export type InputKind = 'keys' | 'pointer';

export const INPUT_ATTRIBUTE = 'data-input';

// Keys that only change others: pressing one alone is no sign of keyboard use.
const MODIFIER_KEYS = new Set([
  'Shift',
  'Control',
  'Alt',
  'AltGraph',
  'Meta',
  'OS',
  'CapsLock',
  'Fn',
]);

export function useInput(kind: InputKind, root: HTMLElement = document.documentElement): void {
  if (root.getAttribute(INPUT_ATTRIBUTE) !== kind) root.setAttribute(INPUT_ATTRIBUTE, kind);
}

// Starts under keys, so the focus that the page places itself at start is shown; a pointer press
// switches to pointer until the next key press. Both listeners capture, so they see every event
// before any handler can stop it.
export function installInputTracking(): void {
  useInput('keys');
  window.addEventListener(
    'keydown',
    (event) => {
      if (!MODIFIER_KEYS.has(event.key)) useInput('keys');
    },
    true,
  );
  window.addEventListener('pointerdown', () => useInput('pointer'), true);
}
