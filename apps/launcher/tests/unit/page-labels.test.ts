import { afterEach, describe, expect, it } from 'vitest';
import {
  frameGenLabel,
  internalScaleLabel,
  internalScaleOptions,
  upscalerLabel,
  upscalerNames,
} from '../../src/lib/graphics-labels';
import { setLanguage } from '../../src/lib/i18n.svelte';
import { engineAvailability, frameTime, setupRows, wholeFigure } from '../../src/lib/play';
import { freshDefaults } from '../../src/lib/presets';
import type { SystemInfo } from '../../src/lib/types';

afterEach(() => setLanguage('en'));

describe('graphics labels', () => {
  it('name resolution steps with their heights, and other values as numbers', () => {
    expect(internalScaleOptions.map((o) => o.height)).toEqual(
      internalScaleOptions.map((o) => 1080 * parseFloat(o.label)),
    );
    expect([5, 9, 12, 0].map(internalScaleLabel)).toEqual(['1.5x (1620p)', '9', '8x (8640p)', '0']);
    setLanguage('it');
    expect(internalScaleLabel(1)).toBe('0,5x (540p)');
  });

  it('name upscalers through the dictionary and leave unknown values as they are', () => {
    expect(Object.keys(upscalerNames)).toHaveLength(14);
    expect(['bilinear', 'fsr3', 'nearest', 'xbr', 'toString'].map(upscalerLabel)).toEqual([
      'Bilinear',
      'AMD FSR 3.1',
      'Sharp pixels',
      'xbr',
      'toString',
    ]);
    setLanguage('it');
    expect(upscalerLabel('bilinear')).toBe('Bilineare');
    expect(upscalerLabel('lanczos')).toBe('Lanczos');
  });

  it.each([
    ['off', 2, 'Off', 'Spenta'],
    ['lsfg', 3, 'Lossless Scaling 3x', 'Lossless Scaling 3x'],
    ['fsr3', 4, 'AMD FSR 3 (2x)', 'AMD FSR 3 (2x)'],
    ['dlss', 4, 'NVIDIA DLSS (2x)', 'NVIDIA DLSS (2x)'],
    ['builtin', 2, 'Built-in interpolator 2x', 'Interpolatore integrato 2x'],
    ['smooth', 2, '', ''],
  ])('frame generation %s ×%d reads "%s" (Italian "%s")', (value, multiplier, english, italian) => {
    expect(frameGenLabel(value, multiplier)).toBe(english);
    setLanguage('it');
    expect(frameGenLabel(value, multiplier)).toBe(italian);
  });
});

describe('Play page', () => {
  const system = (flags: Partial<SystemInfo>) =>
    ({ nativeEngine: false, compatEngine: false, onlineEngine: false, ...flags }) as SystemInfo;

  it('makes each engine available by its own flag, with a reason otherwise', () => {
    for (const [engine, flag] of [
      ['native', 'nativeEngine'],
      ['online', 'onlineEngine'],
      ['compat', 'compatEngine'],
      ['', 'compatEngine'],
    ]) {
      const off = engineAvailability(engine, system({}));
      expect(off.available).toBe(false);
      expect(off.reason).not.toBe('');
      const on = engineAvailability(engine, system({ [flag]: true }));
      expect(on).toMatchObject({ available: true, reason: '', note: off.note });
    }
    expect(engineAvailability('compat', null).available).toBe(false);
  });

  it('summarises the setup per engine', () => {
    const settings = freshDefaults();
    expect(setupRows(settings).map(([, v]) => v)).toEqual([
      '1.5x (1620p)',
      'AMD FSR 1',
      'SMAA',
      'Off',
      'Full screen',
    ]);
    settings.engine = 'native';
    settings.display.outputHeight = 2160;
    settings.image.renderScale = 67;
    settings.image.antiAliasing = 'fxaa';
    settings.smoothness.frameGen = 'lsfg';
    settings.smoothness.multiplier = 4;
    settings.display.fullscreen = false;
    setLanguage('it');
    expect(setupRows(settings).map(([, v]) => v)).toEqual([
      '2160p, scena al 67%',
      'AMD FSR 1',
      'FXAA',
      'Lossless Scaling 4x',
      'Finestra',
    ]);
    settings.image.antiAliasing = 'none';
    expect(setupRows(settings)[2][1]).toBe('Nessuno');
  });

  it('writes the live figures', () => {
    expect([null, 59.94, 59.4, 100].map(wholeFigure)).toEqual(['--', '60', '59', '100']);
    expect([null, 16.6, 16.66, 8].map(frameTime)).toEqual(['--', '16.6', '16.7', '8.0']);
  });
});
