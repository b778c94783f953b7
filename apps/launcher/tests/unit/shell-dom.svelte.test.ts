// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import ButtonLegend from '../../src/App/ButtonLegend.svelte';
import SectionTower from '../../src/App/SectionTower.svelte';
import TitleBar from '../../src/App/TitleBar.svelte';
import { appStore } from '../../src/lib/store.svelte';

let component: Record<string, unknown> | undefined;
afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = '';
});
const text = (selector: string) => document.querySelector(selector)?.textContent?.trim() ?? null;

describe('shell pieces', () => {
  it('the tower marks the current section, switches on a click and shows the frame rate only while running', () => {
    component = mount(SectionTower, {
      target: document.body,
      props: { badges: { online: 'giallo' } },
    });
    const rows = [...document.querySelectorAll<HTMLButtonElement>('.row')];
    expect(rows.map((r) => r.getAttribute('aria-current'))).toEqual([
      'page',
      null,
      null,
      null,
      null,
      null,
      null,
    ]);
    expect(rows[4].querySelector('.flag')!.classList.contains('giallo')).toBe(true);
    rows[6].click();
    flushSync();
    expect(appStore.page).toBe('sistema');
    expect(text('.row.active .label')).toBe('System');

    // The race's line keeps its room, hidden and out of reach, while no game runs.
    const live = document.querySelector('.live')!;
    expect([live.classList.contains('held'), live.hasAttribute('inert')]).toEqual([true, true]);
    appStore.launch.running = true;
    flushSync();
    expect([live.classList.contains('held'), live.hasAttribute('inert')]).toEqual([false, false]);
    expect(text('.live')).toBe('-- fps');
    appStore.launch.fps = 59.6;
    flushSync();
    expect(text('.live')).toBe('60 fps');
    appStore.launch.running = false;
    appStore.page = 'home';
  });

  it('the legend shows the cleaned controller name, or the keyboard hint', () => {
    const props = $state({ pad: 'Pad (USB) (Wireless)' as string | null });
    component = mount(ButtonLegend, { target: document.body, props });
    expect(text('.device')).toBe('Pad');
    expect(document.querySelector('.dot')!.classList.contains('on')).toBe(true);
    for (const pad of ['(only)', null]) {
      props.pad = pad;
      flushSync();
      expect(text('.device')).toBe('No controller: use the arrow keys, Enter and Esc');
      expect(document.querySelector('.dot')!.classList.contains('on')).toBe(false);
    }
    expect([...document.querySelectorAll('.legend li')].map((li) => li.textContent)).toEqual([
      'ASelect',
      'BBack',
      'LB RBSections',
      'StartPlay',
    ]);
  });

  it('the title bar shows its subtitle only when given, and no window buttons outside the shell', () => {
    const props = $state({ subtitle: 'Preparation' });
    component = mount(TitleBar, { target: document.body, props });
    expect(text('.brand')).toBe('QV Quorvan Preparation');
    props.subtitle = '';
    flushSync();
    expect(document.querySelector('.sub')).toBeNull();
    expect(document.querySelector('.controls')).toBeNull();
  });
});
