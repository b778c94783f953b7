// @vitest-environment happy-dom
import { createRawSnippet, flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import CostMeter from '../../src/components/CostMeter.svelte';
import KerbProgress from '../../src/components/KerbProgress.svelte';
import RangeSlider from '../../src/components/RangeSlider.svelte';
import SegmentedChoice from '../../src/components/SegmentedChoice.svelte';
import SettingRow from '../../src/components/SettingRow.svelte';
import ToggleSwitch from '../../src/components/ToggleSwitch.svelte';

let component: Record<string, unknown> | undefined;
afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = '';
});

describe('SegmentedChoice', () => {
  it('moves the choice with the side arrows, keeps the focus and prevents the default', () => {
    const changes: unknown[] = [];
    const props = $state({
      value: 'C' as string | number,
      options: [
        { value: 'A', label: 'A', recommended: true },
        { value: 'B', label: 'B', disabled: true },
        { value: 'C', label: 'C' },
      ],
      label: 'Pick',
      onchange: (v: string | number) => {
        changes.push(v);
      },
    });
    component = mount(SegmentedChoice, { target: document.body, props });
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('button')];
    expect(buttons.map((b) => b.tabIndex)).toEqual([-1, -1, 0]);
    buttons[2].focus();
    const key = (k: string) => {
      const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
      document.activeElement!.dispatchEvent(event);
      flushSync();
      return event.defaultPrevented;
    };
    expect(key('ArrowLeft')).toBe(true);
    expect(changes).toEqual(['A']);
    expect(document.activeElement).toBe(buttons[2]);
    expect(buttons.map((b) => b.getAttribute('aria-checked'))).toEqual(['true', 'false', 'false']);
    expect(buttons[0].classList.contains('on')).toBe(true);
    expect(buttons[0].textContent).toBe('A (recommended)');
    expect(key('ArrowLeft')).toBe(true);
    expect(changes).toEqual(['A']);
    expect(key('ArrowUp')).toBe(false);
    // A click on the chosen option changes nothing; on another it chooses it.
    buttons[0].click();
    flushSync();
    expect(changes).toEqual(['A']);
    buttons[2].click();
    flushSync();
    expect(changes).toEqual(['A', 'C']);
  });
});

describe('the other controls', () => {
  it('ToggleSwitch inverts its state on a click and reports it', () => {
    const changes: boolean[] = [];
    const props = $state({
      checked: false,
      label: 'Rumble',
      onchange: (on: boolean) => void changes.push(on),
    });
    component = mount(ToggleSwitch, { target: document.body, props });
    const button = document.querySelector<HTMLButtonElement>('button')!;
    expect([
      button.getAttribute('role'),
      button.getAttribute('aria-checked'),
      button.textContent!.trim(),
    ]).toEqual(['switch', 'false', 'Off']);
    button.click();
    flushSync();
    expect(changes).toEqual([true]);
    expect(props.checked).toBe(true);
    expect([button.getAttribute('aria-checked'), button.textContent!.trim()]).toEqual([
      'true',
      'On',
    ]);
  });

  it('KerbProgress reports the held, rounded percentage and fills that much', () => {
    const props = $state({ value: 1.4, label: 'Copy' });
    component = mount(KerbProgress, { target: document.body, props });
    const bar = document.querySelector<HTMLElement>('.kerb')!;
    const shown = () => [
      bar.getAttribute('aria-valuenow'),
      bar.querySelector<HTMLElement>('.fill')!.style.width,
    ];
    expect(shown()).toEqual(['100', '100%']);
    props.value = 0.456;
    flushSync();
    expect(shown()).toEqual(['46', '45.6%']);
    props.value = -0.2;
    flushSync();
    expect(shown()).toEqual(['0', '0%']);
  });

  it('CostMeter lights as many segments as its level, in the level colour', () => {
    component = mount(CostMeter, { target: document.body, props: { level: 2 } });
    const meter = document.querySelector<HTMLElement>('.cost')!;
    expect(meter.getAttribute('aria-label')).toBe('Cost: 2 of 3');
    const segments = [...meter.querySelectorAll<HTMLElement>('.segment')];
    expect(segments.map((s) => s.classList.contains('lit'))).toEqual([true, true, false]);
    expect(segments[0].style.getPropertyValue('--lit')).toBe('var(--giallo)');
  });

  it('RangeSlider places its fill, formats its value and reports input', () => {
    const changes: number[] = [];
    const props = $state({
      value: 7,
      min: 2,
      max: 12,
      label: 'Volume',
      format: (v: number) => `${v} %`,
      onchange: (v: number) => void changes.push(v),
    });
    component = mount(RangeSlider, { target: document.body, props });
    const slider = document.querySelector<HTMLElement>('.slider')!;
    expect(slider.style.getPropertyValue('--pct')).toBe('50%');
    expect(slider.querySelector('output')!.textContent).toBe('7 %');
    const input = slider.querySelector('input')!;
    input.value = '12';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(changes).toEqual([12]);
    expect(props.value).toBe(12);
    expect(slider.style.getPropertyValue('--pct')).toBe('100%');
  });
});

describe('SettingRow', () => {
  const control = createRawSnippet(() => ({ render: () => '<button>ctl</button>' }));
  const layout = () =>
    [...document.querySelector('.row')!.children].map(
      (child) => child.className.split(' ')[0] || 'empty',
    );

  it.each<[string, { cost: 1 | 2 | 3 | null; stacked: boolean }, string[], boolean]>([
    [
      'normal with a cost: the meter in its own column',
      { cost: 3, stacked: false },
      ['text', 'cost', 'control'],
      false,
    ],
    [
      'normal without a cost: an empty block keeps the column',
      { cost: null, stacked: false },
      ['text', 'empty', 'control'],
      false,
    ],
    ['stacked: the meter in the head', { cost: 2, stacked: true }, ['text', 'control'], true],
  ])('%s', (_name, { cost, stacked }, columns, meterInHead) => {
    component = mount(SettingRow, {
      target: document.body,
      props: {
        label: 'Shadows',
        description: 'Softer edges',
        cost,
        tag: 'New',
        tone: 'viola',
        stacked,
        children: control,
      },
    });
    expect(layout()).toEqual(columns);
    expect(document.querySelector('.head .cost') !== null).toBe(meterInHead);
    expect(document.querySelector('.row')!.classList.contains('stacked')).toBe(stacked);
    expect(document.querySelector('.tag')!.className).toMatch(/\btag viola\b/);
    expect(document.querySelector('.control button')!.textContent).toBe('ctl');
  });

  it('shows no tag and no description when they are empty', () => {
    component = mount(SettingRow, {
      target: document.body,
      props: { label: 'Shadows', tag: '', children: control },
    });
    expect(document.querySelector('.tag')).toBeNull();
    expect(document.querySelector('.description')).toBeNull();
  });
});
