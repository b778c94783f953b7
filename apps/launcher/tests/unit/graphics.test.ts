import { describe, expect, it } from 'vitest';
import {
  frameGenOptions,
  graphicsFlags,
  nativeUpscalerOptions,
  nearestLevel,
  needsDlss,
  normaliseGraphicsSettings,
  paperWhiteLevels,
  peakLevels,
  upscalerOptions,
} from '../../src/lib/graphics';
import { CUSTOM_PRESET, freshDefaults } from '../../src/lib/presets';
import type { SystemInfo } from '../../src/lib/types';

function facts(
  name: string | null,
  vendor = 'nvidia',
  vramMb: number | null = 8192,
  losslessDll: string | null = null,
): SystemInfo {
  return {
    os: 'Linux',
    cpu: 'CPU',
    cores: 8,
    ramGb: 16,
    gpus: name === null ? [] : [{ name, vendor, vramMb, driver: null }],
    displays: [],
    losslessDll,
    nativeEngine: false,
    compatEngine: true,
    onlineEngine: false,
    locale: null,
    dataDir: '/data',
  };
}

describe('graphics card flags', () => {
  it.each<[string, SystemInfo | null, boolean, boolean]>([
    ['NVIDIA GeForce RTX 3080', facts('NVIDIA GeForce RTX 3080'), true, false],
    ['lower-case rtx', facts('geforce rtx 4070'), true, false],
    ['NVIDIA GeForce GTX 1080', facts('NVIDIA GeForce GTX 1080'), false, false],
    ['RTX name of another vendor', facts('RTX 3080 clone', 'amd'), false, false],
    ['AMD Radeon RX 7900 XTX', facts('AMD Radeon RX 7900 XTX', 'amd'), false, true],
    ['RX 6600', facts('RX 6600', 'amd'), false, true],
    ['Radeon RX9070', facts('Radeon RX9070', 'amd'), false, true],
    ['Radeon RX 580', facts('Radeon RX 580', 'amd'), false, false],
    ['Radeon RX 5700', facts('Radeon RX 5700', 'amd'), false, false],
    ['an Intel card with an RX-like name', facts('Intel Arc RX 7600', 'intel'), false, false],
    ['no GPU listed', facts(null), false, false],
    ['no facts', null, false, false],
  ])('%s', (_, system, rtx, fsr4) => {
    const flags = graphicsFlags('native', system);
    expect([flags.hasRtx, flags.hasFsr4Radeon]).toEqual([rtx, fsr4]);
  });

  it('recommends aggressive VRAM use from 8000 MB and finds the Lossless DLL', () => {
    expect(graphicsFlags('compat', facts('x', 'nvidia', 8000)).aggressiveVram).toBe(true);
    expect(graphicsFlags('compat', facts('x', 'nvidia', 7999)).aggressiveVram).toBe(false);
    expect(graphicsFlags('compat', facts('x', 'nvidia', null)).aggressiveVram).toBe(false);
    expect(graphicsFlags('compat', facts('x', 'nvidia', 8000, '')).hasLosslessDll).toBe(false);
    expect(
      graphicsFlags('compat', facts('x', 'nvidia', 8000, 'C:/Lossless.dll')).hasLosslessDll,
    ).toBe(true);
  });

  it('needs DLSS only in the Native variant, for the DLSS upscalers or DLSS frame generation', () => {
    const native = graphicsFlags('native', null);
    const s = freshDefaults();
    s.image.upscaler = 'fsr3';
    s.smoothness.frameGen = 'dlss';
    expect(needsDlss(s, native)).toBe(true);
    s.smoothness.frameGen = 'off';
    expect(needsDlss(s, native)).toBe(false);
    s.image.upscaler = 'dlaa';
    expect(needsDlss(s, native)).toBe(true);
    expect(needsDlss(s, graphicsFlags('compat', null))).toBe(false);
  });
});

describe('option lists per variant', () => {
  const shown = (options: { value: string; disabled?: boolean; recommended?: boolean }[]) =>
    options.map((o) => `${o.value}${o.disabled ? '-' : ''}${o.recommended ? '*' : ''}`).join(' ');

  it.each<[string, string, SystemInfo | null, string, string]>([
    [
      'Native on RTX',
      'native',
      facts('NVIDIA GeForce RTX 3080'),
      'dlss* dlaa fsr3 fsr4- fsr1',
      'off dlss fsr3 builtin',
    ],
    [
      'Native on GTX',
      'native',
      facts('NVIDIA GeForce GTX 1080'),
      'dlss- dlaa- fsr3* fsr4- fsr1',
      'off dlss- fsr3* builtin',
    ],
    [
      'Native on RX 7900',
      'native',
      facts('AMD Radeon RX 7900 XTX', 'amd'),
      'dlss- dlaa- fsr3* fsr4 fsr1',
      'off dlss- fsr3* builtin',
    ],
    [
      'Emulator without Lossless',
      'compat',
      facts('NVIDIA GeForce RTX 3080'),
      'fsr1* sgsr scaleforce lanczos bicubic area mmpx nearest',
      'off lsfg-',
    ],
    [
      'online engine uses the Emulator lists',
      'online',
      facts('x', 'nvidia', 1, 'L.dll'),
      'fsr1* sgsr scaleforce lanczos bicubic area mmpx nearest',
      'off lsfg',
    ],
  ])('%s', (_, engine, system, upscalers, frameGen) => {
    const flags = graphicsFlags(engine, system);
    expect(shown(upscalerOptions(flags))).toBe(upscalers);
    expect(shown(frameGenOptions(flags))).toBe(frameGen);
  });
});

describe('nearest level', () => {
  it.each<[readonly number[], number, number]>([
    [paperWhiteLevels, 125, 100],
    [paperWhiteLevels, 176, 150],
    [paperWhiteLevels, 177, 203],
    [paperWhiteLevels, 9999, 300],
    [peakLevels, 500, 400],
    [peakLevels, 1250, 1000],
    [peakLevels, 0, 400],
    [[33, 50, 58, 67, 100, 150, 200], 75, 67],
    [[33, 50, 58, 67, 100, 150, 200], 125, 100],
  ])('%j at %d gives %d', (list, x, level) => {
    expect(nearestLevel(list, x)).toBe(level);
  });
});

describe('normaliseGraphicsSettings', () => {
  it.each<[string, string, SystemInfo | null, Record<string, unknown>, Record<string, unknown>]>([
    [
      'HDR levels and scene scale, also in the Emulator variant',
      'compat',
      null,
      { hdrPaperWhite: 176, hdrPeak: 1250, renderScale: 0 },
      { hdrPaperWhite: 150, hdrPeak: 1000, renderScale: 33 },
    ],
    [
      'scene scale tie goes to the smaller',
      'native',
      null,
      { renderScale: 125 },
      { renderScale: 100 },
    ],
    [
      'DLSS in the Emulator becomes FSR 1',
      'compat',
      facts('NVIDIA GeForce RTX 3080'),
      { upscaler: 'dlss' },
      { upscaler: 'fsr1' },
    ],
    [
      'engine-reported bilinear becomes FSR 1',
      'compat',
      null,
      { upscaler: 'bilinear' },
      { upscaler: 'fsr1' },
    ],
    [
      'FSR 4 on RTX becomes DLSS',
      'native',
      facts('NVIDIA GeForce RTX 4070'),
      { upscaler: 'fsr4' },
      { upscaler: 'dlss' },
    ],
    [
      'DLSS on GTX becomes FSR 3.1',
      'native',
      facts('NVIDIA GeForce GTX 1080'),
      { upscaler: 'dlss' },
      { upscaler: 'fsr3' },
    ],
    [
      'Emulator drops Native frame generation',
      'compat',
      null,
      { frameGen: 'builtin' },
      { frameGen: 'off' },
    ],
    ['Native drops Lossless Scaling', 'native', null, { frameGen: 'lsfg' }, { frameGen: 'off' }],
    [
      'a merely disabled frame generation stays',
      'native',
      facts('NVIDIA GeForce GTX 1080'),
      { frameGen: 'dlss' },
      { frameGen: 'dlss' },
    ],
    ['Lossless without the DLL stays', 'compat', null, { frameGen: 'lsfg' }, { frameGen: 'lsfg' }],
    [
      'uncorrected values stay',
      'compat',
      null,
      { compatScale: 9, anisotropy: '2x', aspect: '4:3' },
      { compatScale: 9, anisotropy: '2x', aspect: '4:3' },
    ],
  ])('%s', (_, engine, system, given, expected) => {
    const s = freshDefaults();
    s.preset = 'bilanciato';
    for (const [key, value] of Object.entries(given)) {
      const group = key in s.image ? s.image : key in s.smoothness ? s.smoothness : s.display;
      (group as Record<string, unknown>)[key] = value;
    }
    normaliseGraphicsSettings(s, graphicsFlags(engine, system));
    const after = { ...s.image, ...s.smoothness, ...s.display } as Record<string, unknown>;
    for (const [key, value] of Object.entries(expected)) expect(after[key], key).toBe(value);
    expect(s.preset).toBe('bilanciato');
    expect(s.preset).not.toBe(CUSTOM_PRESET);
  });

  it('leaves valid settings untouched', () => {
    const s = freshDefaults();
    const before = JSON.stringify(s);
    normaliseGraphicsSettings(s, graphicsFlags('compat', null));
    expect(JSON.stringify(s)).toBe(before);
  });

  it('offers DLSS and DLAA only with an RTX card', () => {
    const gtx = nativeUpscalerOptions(graphicsFlags('native', facts('GTX 1080')));
    expect(gtx.filter((o) => o.disabled).map((o) => o.value)).toEqual(['dlss', 'dlaa', 'fsr4']);
  });
});
