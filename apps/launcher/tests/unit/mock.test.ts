import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockBackend, readMockParams, resetSample, sampleState } from '../../src/lib/mock';
import { freshDefaults } from '../../src/lib/presets';
import type { Settings } from '../../src/lib/types';

describe('sample parameters', () => {
  it.each([
    [
      '?page=home&lang=it',
      false,
      { page: 'home', engine: null, online: null, lang: 'it', step: null },
    ],
    ['?page=&step=2', false, { page: '', engine: null, online: null, lang: null, step: '2' }],
    ['?lang=it', false, null],
    ['', false, null],
    ['?page=home', true, null],
  ])('%j (inside the shell: %s)', (search, inside, expected) => {
    expect(readMockParams(search, inside)).toEqual(expected);
  });

  it('choose the sample situation', () => {
    const plain = sampleState(null);
    expect(plain.settings).toEqual(freshDefaults());
    expect([plain.nativeFlag, plain.dlssFlag, plain.onlineFlag, plain.localeLanguage]).toEqual([
      false,
      false,
      false,
      'en',
    ]);

    const native = sampleState(
      readMockParams('?page=grafica&engine=native&online=1&lang=it', false),
    );
    expect(native.settings.setupDone).toBe(true);
    expect(native.settings.engine).toBe('native');
    expect([
      native.settings.image.upscaler,
      native.settings.image.renderScale,
      native.settings.smoothness.frameGen,
    ]).toEqual(['dlss', 67, 'dlss']);
    expect([native.nativeFlag, native.dlssFlag, native.onlineFlag]).toEqual([true, true, true]);
    expect([native.localeLanguage, native.localeCountry]).toEqual(['it', 'IT']);
    expect(native.settings.paths.dlc).toHaveLength(1);
    expect(native.settings.online.nickname).toMatch(/^[A-Za-z0-9 ._-]{4,20}$/);

    expect(sampleState(readMockParams('?page=setup', false)).settings.setupDone).toBe(false);
  });
});

describe('mockBackend', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetSample(readMockParams('?page=home', false));
  });
  afterEach(() => vi.useRealTimers());

  it('answers after 120 ms', async () => {
    let answered: unknown = 'pending';
    void mockBackend('room_status').then((a) => (answered = a));
    await vi.advanceTimersByTimeAsync(119);
    expect(answered).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(answered).toEqual({ hosting: false, address: null, port: null });
  });

  it('keeps its own copy of saved settings and hands out copies', async () => {
    const mine: Settings = freshDefaults();
    mine.audio.volume = 12;
    const save = mockBackend('save_settings', { settings: mine });
    await vi.advanceTimersByTimeAsync(120);
    expect(await save).toBeNull();
    mine.audio.volume = 99;
    const load = mockBackend('get_settings');
    await vi.advanceTimersByTimeAsync(120);
    const loaded = (await load) as Settings;
    expect(loaded.audio.volume).toBe(12);
    loaded.audio.volume = 1;
    const again = mockBackend('get_settings');
    await vi.advanceTimersByTimeAsync(120);
    expect(((await again) as Settings).audio.volume).toBe(12);
  });

  it('answers the key and package commands with sample shapes', async () => {
    const keys = mockBackend('inspect_keys', { path: 'D:\\prod.keys\\prod.keys' });
    const scan = mockBackend('scan_game_folder', { path: 'D:\\Games' });
    await vi.advanceTimersByTimeAsync(120);
    expect(await keys).toMatchObject({
      count: 212,
      titleKeysPath: 'D:\\title.keys\\prod.keys',
      titleKeysCount: 4,
    });
    const folder = (await scan) as {
      base: Record<string, unknown>;
      dlc: Record<string, unknown>[];
    };
    expect(folder.base).toMatchObject({
      path: 'D:\\Games\\MK8D [0100152000022000][v0].nsz',
      container: 'nsz',
      note: 'Solid compression: converted to NSP once',
    });
    expect(folder.dlc[0]).toMatchObject({ container: 'nsp', note: null, displayVersion: null });
  });

  it('answers a name it does not know with no value and no effect, after the same wait', async () => {
    const answersOf = async (names: string[]) => {
      const pending = names.map((name) => mockBackend(name));
      await vi.advanceTimersByTimeAsync(120);
      return Promise.all(pending);
    };
    const before = await answersOf(['get_settings', 'system_info', 'components_status']);
    let settled = false;
    const unknown = ['no_such_command', 'save_settings_v2', ''].map((name) =>
      mockBackend(name, { settings: { audio: { volume: 1 } } }).finally(() => (settled = true)),
    );
    await vi.advanceTimersByTimeAsync(119);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await Promise.all(unknown)).toEqual([null, null, null]);
    expect(await answersOf(['get_settings', 'system_info', 'components_status'])).toEqual(before);
  });
});
