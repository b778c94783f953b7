// The three actions that the keyboard and the controller share.
import { tick } from 'svelte';
import { appStore, sections } from '../store.svelte';

export const BACK_EVENT = 'qv:back';
export const START_FOCUS_DELAY_MS = 30;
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

export function start(): void {
  if (appStore.settings.setupDone) appStore.page = 'home';
  setTimeout(
    () => document.querySelector<HTMLElement>('[data-autofocus]')?.focus(),
    START_FOCUS_DELAY_MS,
  );
}
