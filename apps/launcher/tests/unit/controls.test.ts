import { describe, expect, it } from 'vitest';
import {
  arrowChoice,
  kerbFraction,
  kerbPercent,
  padDisplayName,
  sliderPct,
} from '../../src/lib/controls';

describe('controller name in the footer', () => {
  it.each<[string | null, string]>([
    ['Pad (USB) (Wireless)', 'Pad'],
    ['(Only parentheses)', ''],
    ['   ', ''],
    [null, ''],
    ['x'.repeat(60), 'x'.repeat(42)],
    [
      'Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e Product: 02fd)',
      'Xbox Wireless Controller',
    ],
    // A parenthesis never reaches across a line.
    ['Pad (one\ntwo) end', 'Pad (one\ntwo) end'],
    ['Pad (open', 'Pad (open'],
  ])('%j shows as %j', (id, shown) => {
    expect(padDisplayName(id)).toBe(shown);
  });
});

describe('progress bar', () => {
  it.each([
    [1.4, 1, 100],
    [-0.2, 0, 0],
    [0.456, 0.456, 46],
    [0.5, 0.5, 50],
    [Number.NaN, 0, 0],
  ])('value %d shows %d and reports %d', (value, fraction, percent) => {
    expect(kerbFraction(value)).toBe(fraction);
    expect(kerbPercent(value)).toBe(percent);
  });
});

describe('segmented choice arrow keys', () => {
  const options = [
    { value: 'A', label: 'A' },
    { value: 'B', label: 'B', disabled: true },
    { value: 'C', label: 'C' },
    { value: 'D', label: 'D' },
  ];
  it.each<[string, 'ArrowLeft' | 'ArrowRight', string]>([
    ['C', 'ArrowLeft', 'A'], // skips the disabled B
    ['A', 'ArrowRight', 'C'],
    ['A', 'ArrowLeft', 'A'], // held at the first, no wrap
    ['D', 'ArrowRight', 'D'], // held at the last, no wrap
    ['Z', 'ArrowLeft', 'A'], // from outside the options: the first enabled
    ['Z', 'ArrowRight', 'A'],
    ['B', 'ArrowRight', 'A'], // a disabled current value counts as none
  ])('%s with %s chooses %s', (value, key, expected) => {
    expect(arrowChoice(options, value, key)).toBe(expected);
  });

  it('chooses nothing when every option is disabled', () => {
    expect(
      arrowChoice([{ value: 1, label: 'x', disabled: true }], 1, 'ArrowRight'),
    ).toBeUndefined();
  });
});

it('places the slider fill by the value within its range', () => {
  expect(sliderPct(7, 2, 12)).toBe('50%');
  expect(sliderPct(0, 0, 100)).toBe('0%');
  expect(sliderPct(100, 0, 100)).toBe('100%');
});
