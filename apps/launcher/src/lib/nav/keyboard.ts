// Keyboard navigation: arrow keys move the focus, Escape goes back, Page Up/Down and Ctrl+Tab
// switch sections.
import { moveFocus, type Direction } from './focus';

const ARROWS: Record<string, Direction> = {
  ArrowUp: 'up',
  ArrowDown: 'down',
  ArrowLeft: 'left',
  ArrowRight: 'right',
};
// Inputs whose left and right keys move a caret or a value.
const SIDEWAYS_INPUTS = new Set(['text', 'search', 'password', 'number', 'url', 'email', 'range']);

export function keepsSidewaysKeys(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement && SIDEWAYS_INPUTS.has(element.type)) return true;
  return element.closest('[data-horizontal]') !== null;
}

// Page Up or Ctrl+Shift+Tab: the previous section; Page Down or Ctrl+Tab: the next one.
function sectionStep(event: KeyboardEvent): 1 | -1 | 0 {
  if (event.key === 'PageUp' || (event.key === 'Tab' && event.ctrlKey && event.shiftKey)) return -1;
  if (event.key === 'PageDown' || (event.key === 'Tab' && event.ctrlKey)) return 1;
  return 0;
}

export interface KeyActions {
  back: () => void;
  switchSection: (step: 1 | -1) => void;
}

export function installKeyboardNavigation(actions: KeyActions): void {
  window.addEventListener('keydown', (event) => {
    if (event.defaultPrevented) return;
    const dir = ARROWS[event.key];
    if (dir) {
      if ((dir === 'left' || dir === 'right') && keepsSidewaysKeys(document.activeElement)) return;
      if (moveFocus(dir)) event.preventDefault();
      return;
    }
    if (event.key === 'Escape') {
      actions.back();
      event.preventDefault();
      return;
    }
    const step = sectionStep(event);
    if (step !== 0) {
      actions.switchSection(step);
      event.preventDefault();
    }
  });
}
