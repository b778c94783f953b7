// The Graphics page's decisions apart from its markup: scene scales, upscaler descriptions,
// HDR levels, what this machine's graphics card allows, the option lists of each variant and
// the correction of values that the chosen engine or this machine cannot use.
import type { ChoiceOption } from './controls';
import { translate } from './i18n.svelte';
import type { Settings, SystemInfo } from './types';

export const sceneScaleOptions: readonly { value: number; label: string; help: string }[] = [
  {
    value: 33,
    label: '33%',
    help: 'Ultra performance: a third of the resolution, rebuilt by the upscaler. For 4K screens and modest cards.',
  },
  { value: 50, label: '50%', help: 'Performance: half the resolution, rebuilt by the upscaler.' },
  {
    value: 58,
    label: '58%',
    help: 'Balanced: a good compromise between sharpness and smoothness.',
  },
  {
    value: 67,
    label: '67%',
    help: 'Quality: almost indistinguishable from 100% with DLSS or FSR 3.1.',
  },
  {
    value: 100,
    label: '100%',
    help: 'Native resolution: the upscaler only does anti-aliasing (DLAA with DLSS).',
  },
  {
    value: 150,
    label: '150%',
    help: 'Supersampling: the scene is drawn larger, then scaled down. Heavy.',
  },
  {
    value: 200,
    label: '200%',
    help: 'Supersampling 2x: the sharpest image, for very powerful cards only.',
  },
];

export const upscalerDescriptions: Readonly<Record<string, string>> = {
  fsr1: "AMD's spatial upscaler with RCAS sharpening. Works on any graphics card, NVIDIA included.",
  sgsr: 'Snapdragon Game Super Resolution: spatial, very light, clean edges.',
  scaleforce: 'An adaptive filter made for emulation: soft but without halos.',
  lanczos: 'Classic resampling: sharp, may add light halos.',
  bicubic: 'Soft and even.',
  area: 'Best when the internal resolution is higher than the screen (supersampling).',
  mmpx: 'Made for pixel art: of little use here.',
  nearest: 'No filtering: hard pixels, for whole multiples only.',
  dlss: "NVIDIA DLSS Super Resolution with the game's real motion vectors; the driver picks the model (transformer on recent RTX cards).",
  dlaa: 'DLSS at native resolution: the best temporal anti-aliasing on RTX cards.',
  fsr3: 'AMD FSR 3.1, temporal and open source; also works on NVIDIA and Intel.',
  fsr4: 'AMD FSR 4, machine-learning upscaling, for Radeon RX 6000, 7000 and 9000.',
};

export const paperWhiteLevels: readonly number[] = [100, 150, 203, 250, 300];
export const peakLevels: readonly number[] = [400, 600, 800, 1000, 1500];

export const AGGRESSIVE_VRAM_MB = 8000;

// The entry nearest to x; a tie keeps the earlier entry.
export function nearestLevel(list: readonly number[], x: number): number {
  let best = list[0];
  for (const level of list) {
    if (Math.abs(level - x) < Math.abs(best - x)) best = level;
  }
  return best;
}

export interface GraphicsFlags {
  isNative: boolean;
  hasRtx: boolean;
  hasFsr4Radeon: boolean;
  hasLosslessDll: boolean;
  aggressiveVram: boolean;
}

export function graphicsFlags(engine: string, system: SystemInfo | null): GraphicsFlags {
  const gpu = system?.gpus?.[0];
  return {
    isNative: engine === 'native',
    hasRtx: gpu?.vendor === 'nvidia' && /rtx/i.test(gpu.name),
    hasFsr4Radeon: gpu?.vendor === 'amd' && /RX\s*[679]\d{3}/i.test(gpu.name),
    hasLosslessDll: typeof system?.losslessDll === 'string' && system.losslessDll !== '',
    aggressiveVram: (gpu?.vramMb ?? 0) >= AGGRESSIVE_VRAM_MB,
  };
}

export function needsDlss(settings: Settings, flags: GraphicsFlags): boolean {
  const { upscaler } = settings.image;
  return (
    flags.isNative &&
    (upscaler === 'dlss' || upscaler === 'dlaa' || settings.smoothness.frameGen === 'dlss')
  );
}

export function emulatorUpscalerOptions(): ChoiceOption<string>[] {
  return [
    { value: 'fsr1', label: 'FSR 1', recommended: true },
    { value: 'sgsr', label: 'SGSR' },
    { value: 'scaleforce', label: 'ScaleForce' },
    { value: 'lanczos', label: 'Lanczos' },
    { value: 'bicubic', label: translate('Bicubic') },
    { value: 'area', label: 'Area' },
    { value: 'mmpx', label: 'MMPX' },
    { value: 'nearest', label: translate('Sharp pixels') },
  ];
}

export function nativeUpscalerOptions(flags: GraphicsFlags): ChoiceOption<string>[] {
  return [
    { value: 'dlss', label: 'DLSS', disabled: !flags.hasRtx, recommended: flags.hasRtx },
    { value: 'dlaa', label: 'DLAA', disabled: !flags.hasRtx },
    { value: 'fsr3', label: 'FSR 3.1', recommended: !flags.hasRtx },
    { value: 'fsr4', label: 'FSR 4', disabled: !flags.hasFsr4Radeon },
    { value: 'fsr1', label: 'FSR 1' },
  ];
}

export function upscalerOptions(flags: GraphicsFlags): ChoiceOption<string>[] {
  return flags.isNative ? nativeUpscalerOptions(flags) : emulatorUpscalerOptions();
}

export function frameGenOptions(flags: GraphicsFlags): ChoiceOption<string>[] {
  const off = { value: 'off', label: translate('framegen|Off') };
  if (flags.isNative) {
    return [
      off,
      { value: 'dlss', label: 'DLSS (2x)', disabled: !flags.hasRtx },
      { value: 'fsr3', label: 'FSR 3 (2x)', recommended: !flags.hasRtx },
      { value: 'builtin', label: translate('Built-in') },
    ];
  }
  return [off, { value: 'lsfg', label: 'Lossless Scaling', disabled: !flags.hasLosslessDll }];
}

const emulatorOnlyFrameGen = new Set(['fsr3', 'dlss', 'builtin']);

// Replaces the values that are out of place for the variant or the machine, and only those;
// it never marks the settings as custom.
export function normaliseGraphicsSettings(settings: Settings, flags: GraphicsFlags): void {
  const { image, smoothness } = settings;
  if (!paperWhiteLevels.includes(image.hdrPaperWhite)) {
    image.hdrPaperWhite = nearestLevel(paperWhiteLevels, image.hdrPaperWhite);
  }
  if (!peakLevels.includes(image.hdrPeak)) image.hdrPeak = nearestLevel(peakLevels, image.hdrPeak);
  const scales = sceneScaleOptions.map((o) => o.value);
  if (!scales.includes(image.renderScale))
    image.renderScale = nearestLevel(scales, image.renderScale);

  const allowed = upscalerOptions(flags)
    .filter((o) => !o.disabled)
    .map((o) => o.value);
  if (!allowed.includes(image.upscaler)) image.upscaler = allowed[0];

  if (flags.isNative) {
    if (smoothness.frameGen === 'lsfg') smoothness.frameGen = 'off';
  } else if (emulatorOnlyFrameGen.has(smoothness.frameGen)) {
    smoothness.frameGen = 'off';
  }
}
