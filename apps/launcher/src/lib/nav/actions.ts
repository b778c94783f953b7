// The three actions that the keyboard and the controller share.
import { tick } from 'svelte';
import { appStore, sections } from '../store.svelte';

export const BACK_EVENT = 'qv:back';
// How many display frames the start button may take to appear after Start (about a second).
const START_FOCUS_FRAMES = 60;
// The section tower, the list of sections beside the page.
const TOWER = '.tower';

// The tower's entry of the section shown, focused once the section's change is on screen.
function focusCurrentEntry(): void {
  void tick().then(() =>
    document.querySelector<HTMLElement>(`${TOWER} [aria-current="page"]`)?.focus(),
  );
}

// Closes an open dialog, else leaves a section for home, with the focus on the tower's Play entry
// (where the section was left from is gone); on home, listeners of `qv:back` decide.
export function back(): void {
  const dialogOpen = document.querySelector('[data-nav-scope]') !== null;
  if (!dialogOpen && appStore.settings.setupDone && appStore.page !== 'home') {
    appStore.page = 'home';
    focusCurrentEntry();
    return;
  }
  window.dispatchEvent(new CustomEvent(BACK_EVENT));
}

// Moves to the next (+1) or previous (-1) section, wrapping; nothing during setup. When the
// focus is on the section tower it follows to the new section's entry, so the next switch or
// arrow key starts from there.
export function switchSection(step: 1 | -1): void {
  if (!appStore.settings.setupDone) return;
  const onTower = document.activeElement?.closest(TOWER) != null;
  const at = sections.findIndex((s) => s.id === appStore.page);
  appStore.page = sections[(at + step + sections.length) % sections.length].id;
  if (onTower) focusCurrentEntry();
}

// Goes home and focuses the start button. Home's page is made anew when the section changes, and
// its start button may come a few frames later (it waits for the settings), so the focus follows
// it once it is on screen rather than after a fixed pause that a busy machine can outlast.
export function start(): void {
  if (appStore.settings.setupDone) appStore.page = 'home';
  void tick().then(() => focusWhenShown('[data-autofocus]', START_FOCUS_FRAMES));
}

function focusWhenShown(selector: string, frames: number): void {
  const target = document.querySelector<HTMLElement>(selector);
  if (target) target.focus();
  else if (frames > 0) requestAnimationFrame(() => focusWhenShown(selector, frames - 1));
}
