// Resolution steps, upscaler names and frame-generation names as the pages show them: the Play
// page's summary and the Graphics page's rows.
import { translate } from './i18n.svelte';

// The Emulator engine's internal resolution steps: the value that `image.compatScale` holds, its
// label (translated where shown: Italian writes the decimal comma) and the output height, 1080
// times the label's factor. There are no steps 9 and 11.
export const internalScaleOptions: readonly { value: number; label: string; height: number }[] = [
  { value: 1, label: '0.5x', height: 540 },
  { value: 2, label: '0.75x', height: 810 },
  { value: 3, label: '1x', height: 1080 },
  { value: 4, label: '1.25x', height: 1350 },
  { value: 5, label: '1.5x', height: 1620 },
  { value: 6, label: '2x', height: 2160 },
  { value: 7, label: '3x', height: 3240 },
  { value: 8, label: '4x', height: 4320 },
  { value: 10, label: '6x', height: 6480 },
  { value: 12, label: '8x', height: 8640 },
];

// Display names by upscaler value (translation keys).
export const upscalerNames: Readonly<Record<string, string>> = {
  fsr1: 'AMD FSR 1',
  sgsr: 'Snapdragon GSR',
  sgsr_edge: 'Snapdragon GSR (edges)',
  scaleforce: 'ScaleForce',
  lanczos: 'Lanczos',
  bicubic: 'Bicubic',
  bilinear: 'Bilinear',
  area: 'Area',
  mmpx: 'MMPX',
  nearest: 'Sharp pixels',
  fsr3: 'AMD FSR 3.1',
  dlss: 'NVIDIA DLSS',
  dlaa: 'NVIDIA DLAA',
  fsr4: 'AMD FSR 4',
};

// "1.5x (1620p)" for a known step; any other value as its number.
export function internalScaleLabel(value: number): string {
  const step = internalScaleOptions.find((option) => option.value === value);
  return step ? `${translate(step.label)} (${step.height}p)` : String(value);
}

// The upscaler's display name, or the value itself when it has none.
export function upscalerLabel(value: string): string {
  return Object.hasOwn(upscalerNames, value) ? translate(upscalerNames[value]) : value;
}

// The frame generation in words; an unknown value gives the empty text.
export function frameGenLabel(value: string, multiplier: number): string {
  switch (value) {
    case 'off':
      return translate('framegen|Off');
    case 'lsfg':
      return `Lossless Scaling ${multiplier}x`;
    case 'fsr3':
      return 'AMD FSR 3 (2x)';
    case 'dlss':
      return 'NVIDIA DLSS (2x)';
    case 'builtin':
      return translate('Built-in interpolator {n}x', { n: multiplier });
    default:
      return '';
  }
}
