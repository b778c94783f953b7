// The Play page's decisions, apart from its markup: whether the chosen engine can start, the
// current setup in words and the live figures.
import { frameGenLabel, internalScaleLabel, upscalerLabel } from './graphics-labels';
import { translate } from './i18n.svelte';
import type { Settings, SystemInfo } from './types';

// The start lights: five pairs 170 ms apart, then a pause; from click to launch 1170 ms.
export const LAMP_PAIRS = 5;
export const LAMP_STEP_MS = 170;
export const LAMP_HOLD_MS = 320;

export interface Availability {
  available: boolean;
  // A translation key; empty while the engine is available.
  reason: string;
  note: string;
}

export function engineAvailability(engine: string, system: SystemInfo | null): Availability {
  if (engine === 'native') {
    const available = system?.nativeEngine === true;
    return {
      available,
      reason: available
        ? ''
        : 'The Native engine is not on this PC yet: download it from System > Components and prepare the game again, or choose the Emulator.',
      note: 'Code recompiled for your processor: FSR 3.1, DLSS and HDR with real motion vectors.',
    };
  }
  if (engine === 'online') {
    const available = system?.onlineEngine === true;
    return {
      available,
      reason: available
        ? ''
        : 'Ryujinx Corvalis is not on this PC yet: set it up from the Online page.',
      note: 'Ryujinx Corvalis on the Corvalis Network: online races, rooms and friends with players on consoles and other emulators.',
    };
  }
  const available = system?.compatEngine === true;
  return {
    available,
    reason: available ? '' : "The Emulator engine was not found in Quorvan's folder.",
    note: 'Tailored emulation: the widest compatibility, the in-game overlay and online rooms.',
  };
}

// The five rows of the current setup, label key and shown value, for the engines other than online.
export function setupRows(settings: Settings): [string, string][] {
  const resolution =
    settings.engine === 'native'
      ? translate('{height}p, scene at {scale}%', {
          height: settings.display.outputHeight,
          scale: settings.image.renderScale,
        })
      : internalScaleLabel(settings.image.compatScale);
  const aa = settings.image.antiAliasing;
  return [
    ['Resolution', resolution],
    ['Upscaling', upscalerLabel(settings.image.upscaler)],
    ['Anti-aliasing', aa === 'none' ? translate('aa|None') : aa.toUpperCase()],
    [
      'Frame generation',
      frameGenLabel(settings.smoothness.frameGen, settings.smoothness.multiplier),
    ],
    ['Screen', translate(settings.display.fullscreen ? 'Full screen' : 'Window')],
  ];
}

// Live figures: "--" until the first report; the frame time with one decimal.
export const wholeFigure = (n: number | null) => (n === null ? '--' : String(Math.round(n)));
export const frameTime = (n: number | null) => (n === null ? '--' : n.toFixed(1));
