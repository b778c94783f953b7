import { afterEach, describe, expect, it } from 'vitest';
import { italianDictionary } from '../../src/lib/dictionary';
import { setLanguage } from '../../src/lib/i18n.svelte';
import {
  applyPresetAtSetupEnd,
  choosePreset,
  customMarkingFields,
  defaultSettings,
  engineLabel,
  freshDefaults,
  noteGraphicsEdit,
  presetNote,
  presetOptions,
  presets,
} from '../../src/lib/presets';
import type { Settings } from '../../src/lib/types';

afterEach(() => setLanguage('en'));

// The fields that presets write, as one flat record.
const row = (s: Settings) => ({
  compatScale: s.image.compatScale,
  renderScale: s.image.renderScale,
  antiAliasing: s.image.antiAliasing,
  anisotropy: s.image.anisotropy,
  gpuAccuracy: s.advanced.gpuAccuracy,
  frameGen: s.smoothness.frameGen,
  vsync: s.display.vsync,
  hud: s.smoothness.hud,
});

describe('presets', () => {
  it('are the four presets in order, with texts the dictionary translates', () => {
    expect(Object.keys(presets)).toEqual(['qualita', 'bilanciato', 'prestazioni', 'competitivo']);
    for (const preset of Object.values(presets)) {
      expect(italianDictionary.has(preset.label)).toBe(true);
      expect(italianDictionary.has(preset.summary)).toBe(true);
    }
    for (const option of presetOptions('bilanciato'))
      expect(italianDictionary.has(option.label)).toBe(true);
  });

  it('write only their own row over a record whose other fields are all changed', () => {
    const odd: Settings = freshDefaults();
    Object.assign(odd.image, {
      compatScale: 1,
      renderScale: 1,
      antiAliasing: 'x',
      anisotropy: 'x',
      upscaler: 'x',
      sharpness: 1,
    });
    Object.assign(odd.smoothness, { frameGen: 'x', hud: 'x', multiplier: 9 });
    odd.display.vsync = 'x';
    odd.advanced.gpuAccuracy = 'x';
    odd.preset = 'x';
    const rows = {
      qualita: [6, 150, 'smaa', '16x', 'high', 'x', 'x', 'x'],
      bilanciato: [5, 100, 'smaa', '16x', 'high', 'x', 'x', 'x'],
      prestazioni: [3, 58, 'fxaa', '4x', 'normal', 'x', 'x', 'x'],
      competitivo: [3, 100, 'x', 'x', 'x', 'off', 'mailbox', 'compact'],
    };
    for (const [id, values] of Object.entries(rows)) {
      const s = structuredClone(odd);
      presets[id as keyof typeof presets].apply(s);
      expect(Object.values(row(s)), id).toEqual(values);
      const untouched = structuredClone(s);
      Object.assign(untouched.image, { upscaler: 'x', sharpness: 1 });
      untouched.smoothness.multiplier = 9;
      untouched.preset = 'x';
      expect(s, id).toEqual(untouched);
    }
  });

  it('the balanced row equals the defaults', () => {
    const s = freshDefaults();
    presets.bilanciato.apply(s);
    expect(s).toEqual(freshDefaults());
  });
});

describe('choosing a preset', () => {
  it('Competitive after Quality keeps what Competitive does not write', () => {
    const s = freshDefaults();
    choosePreset(s, 'qualita');
    choosePreset(s, 'competitivo');
    expect(s.preset).toBe('competitivo');
    expect(row(s)).toEqual({
      compatScale: 3,
      renderScale: 100,
      antiAliasing: 'smaa',
      anisotropy: '16x',
      gpuAccuracy: 'high',
      frameGen: 'off',
      vsync: 'mailbox',
      hud: 'compact',
    });
  });

  it('Balanced after Competitive leaves V-Sync, frame generation and the HUD', () => {
    const s = freshDefaults();
    s.smoothness.frameGen = 'lsfg';
    s.smoothness.hud = 'full';
    choosePreset(s, 'competitivo');
    s.smoothness.hud = 'off';
    choosePreset(s, 'bilanciato');
    expect([s.display.vsync, s.smoothness.frameGen, s.smoothness.hud, s.preset]).toEqual([
      'mailbox',
      'off',
      'off',
      'bilanciato',
    ]);
  });

  it('the current preset, Custom and unknown ids change nothing', () => {
    for (const [current, chosen] of [
      ['qualita', 'qualita'],
      ['personalizzato', 'personalizzato'],
      ['bilanciato', 'turbo'],
    ]) {
      const s = freshDefaults();
      s.preset = current;
      s.image.compatScale = 9;
      choosePreset(s, chosen);
      expect([s.preset, s.image.compatScale]).toEqual([current, 9]);
    }
  });

  it('Custom is offered only while current; the note follows the preset', () => {
    expect(presetOptions('qualita').map((o) => [o.value, o.disabled, o.recommended])).toEqual([
      ['qualita', false, false],
      ['bilanciato', false, true],
      ['prestazioni', false, false],
      ['competitivo', false, false],
      ['personalizzato', true, false],
    ]);
    expect(presetOptions('personalizzato')[4].disabled).toBe(false);
    expect(presetNote('prestazioni')).toBe('For laptops and entry-level graphics cards.');
    expect(presetNote('personalizzato')).toMatch(/^You changed the settings by hand/);
    expect(presetNote('turbo')).toBeNull();
  });
});

describe('setup end and custom marking', () => {
  it('a custom preset at the end of setup gets the balanced values and stays custom', () => {
    for (const preset of ['personalizzato', 'turbo']) {
      const s = freshDefaults();
      choosePreset(s, 'prestazioni');
      s.preset = preset;
      applyPresetAtSetupEnd(s);
      expect(s.preset).toBe(preset);
      expect(row(s)).toEqual(row(freshDefaults()));
    }
    const q = freshDefaults();
    choosePreset(q, 'qualita');
    q.image.compatScale = 1;
    applyPresetAtSetupEnd(q);
    expect([q.image.compatScale, q.preset]).toEqual([6, 'qualita']);
  });

  it('eighteen graphics fields mark the preset custom; the HUD, screen and disk cache do not', () => {
    expect(customMarkingFields).toHaveLength(18);
    for (const field of [
      'smoothness.hud',
      'display.fullscreen',
      'display.aspect',
      'advanced.diskShaderCache',
    ]) {
      const s = freshDefaults();
      noteGraphicsEdit(s, field);
      expect(s.preset, field).toBe('bilanciato');
    }
    const s = freshDefaults();
    noteGraphicsEdit(s, 'image.sharpness');
    expect(s.preset).toBe('personalizzato');
  });
});

describe('defaults and engine labels', () => {
  it('each user gets a deep copy; the defaults themselves cannot change', () => {
    const a = freshDefaults();
    a.paths.dlc.push('x');
    a.online.roomName = 'y';
    expect(freshDefaults().paths.dlc).toEqual([]);
    expect(defaultSettings.online.roomName).toBe('Stanza Quorvan');
    expect(() => {
      (defaultSettings.image as { compatScale: number }).compatScale = 1;
    }).toThrow();
  });

  it.each([
    ['native', 'Native', 'Nativo'],
    ['online', 'Online', 'Online'],
    ['compat', 'Emulator', 'Emulatore'],
    ['', 'Emulator', 'Emulatore'],
    ['steam', 'Emulator', 'Emulatore'],
  ])('engineLabel(%j)', (engine, english, italian) => {
    expect(engineLabel(engine)).toBe(english);
    setLanguage('it');
    expect(engineLabel(engine)).toBe(italian);
  });
});
