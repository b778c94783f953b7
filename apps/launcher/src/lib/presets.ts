import buildDefaults from '../../build-config.json';
import { translate } from './i18n.svelte';
import type { Settings } from './types';

// The page's own copy of the settings defaults. Equal to the backend's default record except
// `version` (1), `preset` ("bilanciato") and `online.roomName` ("Stanza Quorvan"); the lobby
// address comes from the same build file as the backend's. Never changed: users take a copy
// through `freshDefaults`.
export const defaultSettings: Readonly<Settings> = deepFreeze({
  version: 1,
  setupDone: false,
  engine: 'compat',
  preset: 'bilanciato',
  paths: {
    gameFolder: '',
    base: '',
    update: '',
    dlc: [],
    prodKeys: '',
    titleKeys: '',
    firmware: '',
  },
  display: { fullscreen: true, vsync: 'fifo', aspect: '16:9', outputHeight: 1440 },
  image: {
    compatScale: 5,
    renderScale: 100,
    upscaler: 'fsr1',
    sharpness: 60,
    antiAliasing: 'smaa',
    anisotropy: '16x',
    hdr: false,
    hdrPaperWhite: 203,
    hdrPeak: 1000,
  },
  smoothness: { frameGen: 'off', multiplier: 2, flowScale: 0, hud: 'compact', speedLimit: true },
  advanced: {
    gpuAccuracy: 'high',
    asyncShaders: false,
    diskShaderCache: true,
    astcDecode: 'gpu',
    vramMode: 'aggressive',
    cpuAccuracy: 'auto',
  },
  audio: { volume: 80, muteInBackground: true, output: 'auto' },
  controls: { rumble: true, motion: true, players: 1, split60: false },
  online: {
    nickname: '',
    lobbyUrl: buildDefaults.lobbyUrl,
    hostPort: 24872,
    maxPlayers: 8,
    password: '',
    roomName: 'Stanza Quorvan',
    upnp: true,
  },
  system: { language: 'auto', region: 'eur' },
  native: { dlss: false },
  ui: { language: 'auto' },
});

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

// A deep copy of the defaults that the caller owns.
export function freshDefaults(): Settings {
  return structuredClone(defaultSettings) as Settings;
}

export type PresetId = 'qualita' | 'bilanciato' | 'prestazioni' | 'competitivo';
export const CUSTOM_PRESET = 'personalizzato';

export interface Preset {
  label: string;
  summary: string;
  apply: (settings: Settings) => void;
}

// The four graphics presets, in the picker's order. Each `apply` writes its own row only and
// never `preset`.
export const presets: Readonly<Record<PresetId, Preset>> = {
  qualita: {
    label: 'Quality',
    summary: 'The sharpest image, for 1440p and 4K screens.',
    apply: (s) => imageRow(s, 6, 150, 'smaa', '16x', 'high'),
  },
  bilanciato: {
    label: 'Balanced',
    summary: 'Sharp and steady at 60 fps on almost any recent graphics card.',
    apply: (s) => imageRow(s, 5, 100, 'smaa', '16x', 'high'),
  },
  prestazioni: {
    label: 'Performance',
    summary: 'For laptops and entry-level graphics cards.',
    apply: (s) => imageRow(s, 3, 58, 'fxaa', '4x', 'normal'),
  },
  competitivo: {
    label: 'Competitive',
    summary: 'Lowest latency: no frame generation, low-latency V-Sync.',
    apply: (s) => {
      s.image.compatScale = 3;
      s.image.renderScale = 100;
      s.smoothness.frameGen = 'off';
      s.display.vsync = 'mailbox';
      s.smoothness.hud = 'compact';
    },
  },
};

function imageRow(
  s: Settings,
  compatScale: number,
  renderScale: number,
  antiAliasing: string,
  anisotropy: string,
  gpuAccuracy: string,
) {
  s.image.compatScale = compatScale;
  s.image.renderScale = renderScale;
  s.image.antiAliasing = antiAliasing;
  s.image.anisotropy = anisotropy;
  s.advanced.gpuAccuracy = gpuAccuracy;
}

export function isPresetId(id: string): id is PresetId {
  return Object.hasOwn(presets, id);
}

// The preset picker's options, in order; "Custom" is offered only while it is the current value.
export function presetOptions(current: string) {
  return [
    { value: 'qualita', label: 'Quality', disabled: false, recommended: false },
    { value: 'bilanciato', label: 'Balanced', disabled: false, recommended: true },
    { value: 'prestazioni', label: 'Performance', disabled: false, recommended: false },
    { value: 'competitivo', label: 'Competitive', disabled: false, recommended: false },
    {
      value: CUSTOM_PRESET,
      label: 'Custom',
      disabled: current !== CUSTOM_PRESET,
      recommended: false,
    },
  ];
}

// The note under the picker (untranslated key), or null for a preset id the page does not know.
export function presetNote(current: string): string | null {
  if (current === CUSTOM_PRESET) {
    return 'You changed the settings by hand. Pick a preset to start again from a known base.';
  }
  return isPresetId(current) ? presets[current].summary : null;
}

// The picker's choice: a different preset applies its row and becomes current; the same one,
// "Custom" or an unknown id does nothing.
export function choosePreset(settings: Settings, id: string): void {
  if (id === settings.preset || !isPresetId(id)) return;
  presets[id].apply(settings);
  settings.preset = id;
}

// The end of the setup wizard: the current preset once more, or the balanced values when the
// preset is custom or unknown (the preset id itself is kept).
export function applyPresetAtSetupEnd(settings: Settings): void {
  const id = isPresetId(settings.preset) ? settings.preset : 'bilanciato';
  presets[id].apply(settings);
}

// The graphics settings whose change by hand turns the preset into "Custom".
export const customMarkingFields: readonly string[] = [
  'display.outputHeight',
  'display.vsync',
  'image.renderScale',
  'image.compatScale',
  'image.upscaler',
  'image.sharpness',
  'image.antiAliasing',
  'image.anisotropy',
  'image.hdr',
  'image.hdrPaperWhite',
  'image.hdrPeak',
  'smoothness.frameGen',
  'smoothness.multiplier',
  'smoothness.flowScale',
  'advanced.gpuAccuracy',
  'advanced.asyncShaders',
  'advanced.astcDecode',
  'advanced.vramMode',
];

// Called by the Graphics page after the user changed `field` by hand.
export function noteGraphicsEdit(settings: Settings, field: string): void {
  if (customMarkingFields.includes(field)) settings.preset = CUSTOM_PRESET;
}

export function engineLabel(engine: string): string {
  if (engine === 'native') return translate('Native');
  if (engine === 'online') return translate('Online');
  return translate('Emulator');
}
