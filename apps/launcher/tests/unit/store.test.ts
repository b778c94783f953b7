import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A recording backend in place of the bridge: the store talks to nothing else.
const calls = vi.hoisted(() => ({
  saved: [] as unknown[],
  listened: [] as string[],
  loadedAtListen: [] as unknown[],
  probe: (() => undefined) as () => unknown,
  handlers: new Map<string, (payload: unknown) => void>(),
  getSettings: null as null | (() => Promise<unknown>),
  systemInfo: null as null | (() => Promise<unknown>),
  saveSettings: null as null | ((s: unknown) => Promise<null>),
  runningWork: null as null | (() => Promise<unknown>),
  forgotten: [] as number[],
}));
// The event names are the bridge's own, so the subscriptions are checked against the wire names.
vi.mock('../../src/lib/bridge', async (importOriginal) => ({
  EVENTS: (await importOriginal<typeof import('../../src/lib/bridge')>()).EVENTS,
  backend: {
    getSettings: () => calls.getSettings!(),
    systemInfo: () => calls.systemInfo!(),
    saveSettings: (s: unknown) => calls.saveSettings!(s),
    runningWork: () => calls.runningWork!(),
    forgetEndedWork: async (number: number) => {
      calls.forgotten.push(number);
      return null;
    },
  },
  listenEvent: async (name: string, handler: (payload: unknown) => void) => {
    calls.listened.push(name);
    calls.loadedAtListen.push(calls.probe());
    calls.handlers.set(name, handler);
    return () => calls.handlers.delete(name);
  },
}));

import { italianDictionary } from '../../src/lib/dictionary';
import { currentLanguage, setLanguage } from '../../src/lib/i18n.svelte';
import { freshDefaults } from '../../src/lib/presets';
import {
  appStore,
  applyEngineSetting,
  engineHandlers,
  init,
  learnWorkNumber,
  saveNow,
  sections,
  scheduleSave,
  setSampleParams,
  toast,
  workHandlers,
} from '../../src/lib/store.svelte';
import type { Settings, StepEvent, StepState } from '../../src/lib/types';

// Long enough for the next display frame, in the page or in the timer that stands in for it here.
const FRAME_MS = 20;
const system = { locale: { language: 'it', country: 'IT' } };
const idle = { engine: false, preparation: null, installation: null };
const subscriptions = [
  'component://done',
  'engine://event',
  'engine://exit',
  'engine://log',
  'prepare://done',
  'prepare://step',
];
const step = (id: string, state: StepState, progress: number | null = null): StepEvent => ({
  id,
  label: id,
  state,
  detail: null,
  progress,
});

beforeEach(() => {
  vi.useFakeTimers();
  calls.saved = [];
  calls.listened = [];
  calls.loadedAtListen = [];
  calls.handlers.clear();
  calls.getSettings = async () => ({ ...freshDefaults(), preset: 'qualita' });
  calls.systemInfo = async () => system;
  calls.saveSettings = async (s) => {
    calls.saved.push(s);
    return null;
  };
  calls.runningWork = async () => idle;
  calls.forgotten = [];
  appStore.settings = freshDefaults();
  appStore.system = null;
  appStore.loaded = false;
  appStore.page = 'home';
  appStore.toasts = [];
  appStore.engineLog = [];
  appStore.launch = { running: false, fps: null, frametimeMs: null, speed: null, lastError: null };
  appStore.preparation = null;
  appStore.installation = null;
  setSampleParams(null);
  setLanguage('en');
});

afterEach(() => {
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
});

it('names the seven sections in tower order, each label and hint translatable', () => {
  expect(sections.map((s) => s.id)).toEqual([
    'home',
    'grafica',
    'controlli',
    'audio',
    'online',
    'mod',
    'sistema',
  ]);
  for (const { label, hint } of sections) {
    expect(italianDictionary.has(label), label).toBe(true);
    expect(italianDictionary.has(hint), hint).toBe(true);
  }
});

describe('init', () => {
  it('stores both answers, decides the language, subscribes, asks what runs, then shows the page', async () => {
    calls.probe = () => [appStore.settings.preset, appStore.loaded];
    await init();
    expect(calls.loadedAtListen).toEqual(subscriptions.map(() => ['qualita', false]));
    expect(appStore.loaded).toBe(true);
    expect(appStore.settings.preset).toBe('qualita');
    expect(appStore.system).toEqual(system);
    expect(currentLanguage()).toBe('it');
    expect(calls.listened.sort()).toEqual(subscriptions);
    expect(appStore.launch.running).toBe(false);
    expect([appStore.preparation, appStore.installation, appStore.page]).toEqual([
      null,
      null,
      'home',
    ]);
  });

  it('shows the race of an engine that runs, asking once the events are subscribed', async () => {
    let subscribedWhenAsked: string[] = [];
    let loadedWhenAsked: boolean | null = null;
    calls.runningWork = async () => {
      subscribedWhenAsked = [...calls.listened].sort();
      loadedWhenAsked = appStore.loaded;
      return { ...idle, engine: true };
    };
    await init();
    expect(appStore.launch.running).toBe(true);
    expect(subscribedWhenAsked).toEqual(subscriptions);
    expect(loadedWhenAsked).toBe(false);
    calls.handlers.get('engine://exit')!({ code: 0, message: null });
    expect(appStore.launch.running).toBe(false);
  });

  it('follows a preparation that runs: the events before the answer are merged with it, later ones apply as they come', async () => {
    calls.getSettings = async () => ({ ...freshDefaults(), setupDone: false });
    calls.runningWork = async () => {
      // Sent before the answer: one older than the snapshot, one newer.
      calls.handlers.get('prepare://step')!(step('keys', 'running'));
      calls.handlers.get('prepare://step')!(step('base', 'running', 0.5));
      return {
        ...idle,
        preparation: {
          engine: 'compat',
          number: 2,
          steps: [step('keys', 'done', 1), step('base', 'pending')],
          result: null,
        },
      };
    };
    await init();
    const shown = () => appStore.preparation?.steps.map((s) => `${s.id}:${s.state}`);
    expect(shown()).toEqual(['keys:done', 'base:running']);
    expect(appStore.preparation?.result).toBeNull();
    // After the answer an event is newer than everything before it, also a smaller figure (the
    // next DLC package).
    calls.handlers.get('prepare://step')!(step('base', 'running', 0.1));
    expect(appStore.preparation?.steps[1].progress).toBe(0.1);
    calls.handlers.get('prepare://done')!({ ok: true });
    expect(appStore.preparation?.result).toEqual({ ok: true });
    expect(appStore.page).toBe('home');
    // The end stays until the wizard has shown it and the user has gone on.
    expect(appStore.preparation?.number).toBe(2);
    expect(calls.forgotten).toEqual([]);
  });

  it.each([
    ['while the setup is done', true, false, 'sistema'],
    ['with a race as well', true, true, 'home'],
    ['while the setup is not done', false, false, 'home'],
  ])('opens on the page that shows an installation %s', async (_, setupDone, engine, page) => {
    calls.getSettings = async () => ({ ...freshDefaults(), setupDone });
    calls.runningWork = async () => ({
      engine,
      preparation: null,
      installation: {
        name: 'online',
        number: 5,
        steps: [step('online-engine', 'running', 0.3)],
        result: null,
      },
    });
    await init();
    expect(appStore.page).toBe(page);
    expect(appStore.installation?.name).toBe('online');
    calls.handlers.get('prepare://step')!(step('online-engine', 'running', 0.6));
    expect(appStore.installation?.steps.map((s) => s.progress)).toEqual([0.6]);
    // Only its own end ends it; the page heard that end, so the backend forgets it.
    calls.handlers.get('component://done')!({ name: 'dlss', ok: true });
    expect(appStore.installation?.name).toBe('online');
    expect(calls.forgotten).toEqual([]);
    calls.handlers.get('component://done')!({ name: 'online', ok: true });
    expect(appStore.installation).toBeNull();
    expect(calls.forgotten).toEqual([5]);
    expect(appStore.toasts).toEqual([]);
  });

  // An installation's end that no page showed: told by its toast where the page opens, once, and
  // forgotten by the backend when the answer gave its number.
  it.each<[string, unknown, object[], number[]]>([
    [
      'a success in the answer',
      { name: 'online', number: 6, steps: [], result: { name: 'online', ok: true } },
      [],
      [6],
    ],
    [
      'a failure in the answer',
      {
        name: 'online',
        number: 6,
        steps: [step('online-engine', 'error')],
        result: { message: 'Checksum mismatch', name: 'online', ok: false },
      },
      [],
      [6],
    ],
    [
      'a failure held before an answer that names none',
      null,
      [{ name: 'native', ok: false, message: 'missing' }],
      [],
    ],
  ])('tells %s once, wherever the page opens', async (_, installation, early, forgotten) => {
    calls.getSettings = async () => ({ ...freshDefaults(), setupDone: true });
    calls.systemInfo = async () => ({ locale: { language: 'en', country: 'GB' } });
    calls.runningWork = async () => {
      for (const done of early) calls.handlers.get('component://done')!(done);
      return { ...idle, installation };
    };
    await init();
    expect(appStore.page).toBe('home');
    expect(appStore.installation).toBeNull();
    const told = appStore.toasts.map((t) => [t.text, t.tone]);
    const done = (installation as { result: { ok: boolean; message?: string } } | null)?.result;
    expect(told).toEqual([
      done?.ok ? ['Ryujinx Corvalis is ready', 'ok'] : [done?.message ?? 'missing', 'error'],
    ]);
    expect(calls.forgotten).toEqual(forgotten);
  });

  it.each([
    ['not done: the wizard shows it', false, { ok: false, message: 'prod.keys: gone' }, []],
    ['done: the user had gone on', true, { ok: true }, [8]],
  ])(
    'keeps an ended preparation only while the setup is %s',
    async (_, setupDone, result, forgotten) => {
      calls.getSettings = async () => ({ ...freshDefaults(), setupDone });
      calls.runningWork = async () => ({
        ...idle,
        preparation: { engine: 'compat', number: 8, steps: [step('keys', 'done', 1)], result },
      });
      await init();
      expect(appStore.preparation).toEqual(
        setupDone ? null : { steps: [step('keys', 'done', 1)], result, number: 8 },
      );
      expect(calls.forgotten).toEqual(forgotten);
      expect(appStore.toasts).toEqual([]);
    },
  );

  it('goes on as if nothing ran when the backend cannot say', async () => {
    calls.runningWork = () => Promise.reject('command running_work not found');
    await init();
    expect(appStore.loaded).toBe(true);
    expect([appStore.preparation, appStore.installation]).toEqual([null, null]);
  });

  it.each(['getSettings', 'systemInfo'] as const)('fails whole when %s fails', async (which) => {
    calls[which] = async () => Promise.reject('The command is not available');
    await expect(init()).rejects.toBe('The command is not available');
    expect(appStore.loaded).toBe(false);
    expect(appStore.settings.preset).toBe('bilanciato');
    expect(appStore.system).toBeNull();
    expect(calls.listened).toEqual([]);
    expect(currentLanguage()).toBe('en');
  });

  it('in sample mode opens the named section and lets lang force the language', async () => {
    setSampleParams({ page: 'grafica', engine: null, online: null, lang: 'en', step: null });
    await init();
    expect(appStore.page).toBe('grafica');
    expect(currentLanguage()).toBe('en');
    setSampleParams({ page: 'setup', engine: null, online: null, lang: null, step: null });
    appStore.page = 'home';
    await init();
    expect(appStore.page).toBe('home');
    expect(currentLanguage()).toBe('it');
  });
});

describe('autosave', () => {
  it('does nothing before loading; a burst gives one save 350 ms after its last change', async () => {
    scheduleSave();
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls.saved).toEqual([]);

    appStore.loaded = true;
    appStore.settings.audio.volume = 10;
    scheduleSave();
    await vi.advanceTimersByTimeAsync(300);
    appStore.settings.audio.volume = 20;
    scheduleSave();
    await vi.advanceTimersByTimeAsync(300);
    appStore.settings.controls.players = 3;
    scheduleSave();
    await vi.advanceTimersByTimeAsync(349);
    expect(calls.saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.saved).toHaveLength(1);
    const sent = calls.saved[0] as Settings;
    expect([sent.audio.volume, sent.controls.players]).toEqual([20, 3]);
    // A plain copy: later edits do not reach what was sent.
    appStore.settings.audio.volume = 99;
    expect(sent.audio.volume).toBe(20);
  });

  it('a failed save shows the backend text in an error toast and keeps the edits', async () => {
    calls.saveSettings = () => Promise.reject('settings: "volume" must be a whole number');
    appStore.loaded = true;
    appStore.settings.audio.volume = 5;
    scheduleSave();
    await vi.advanceTimersByTimeAsync(350);
    expect(appStore.toasts).toEqual([
      {
        id: expect.any(Number),
        text: 'Settings not saved: settings: "volume" must be a whole number',
        tone: 'error',
      },
    ]);
    expect(appStore.settings.audio.volume).toBe(5);
  });

  it('saveNow cancels the pending save and hands its failure to the caller', async () => {
    appStore.loaded = true;
    scheduleSave();
    await saveNow();
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls.saved).toHaveLength(1);
    calls.saveSettings = () => Promise.reject('disk full');
    await expect(saveNow()).rejects.toBe('disk full');
    expect(appStore.toasts).toEqual([]);
  });
});

describe('toasts', () => {
  it('get rising ids and leave after their time, in the order shown', async () => {
    toast('first');
    await vi.advanceTimersByTimeAsync(1000);
    toast('second', 'ok');
    toast('long', 'error', 8000);
    const ids = appStore.toasts.map((t) => t.id);
    expect(ids[1]).toBe(ids[0] + 1);
    expect(appStore.toasts.map((t) => [t.text, t.tone])).toEqual([
      ['first', 'info'],
      ['second', 'ok'],
      ['long', 'error'],
    ]);
    await vi.advanceTimersByTimeAsync(3199);
    expect(appStore.toasts).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(appStore.toasts.map((t) => t.text)).toEqual(['second', 'long']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(appStore.toasts.map((t) => t.text)).toEqual(['long']);
    await vi.advanceTimersByTimeAsync(3799);
    expect(appStore.toasts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(appStore.toasts).toEqual([]);
  });
});

describe('the number of work the page started', () => {
  const recorded = (result: unknown) => ({
    ...idle,
    installation: { name: 'online', number: 9, steps: [], result },
  });

  it('is learnt while the page follows it, and its end then forgets it', async () => {
    appStore.installation = { name: 'online', steps: [], result: null, number: null };
    calls.runningWork = async () => recorded(null);
    await learnWorkNumber('installation');
    expect(appStore.installation?.number).toBe(9);
    expect(calls.forgotten).toEqual([]);
  });

  it('is forgotten at once when its end came first', async () => {
    appStore.installation = { name: 'online', steps: [], result: null, number: null };
    calls.runningWork = async () => {
      workHandlers.onComponentDone({ name: 'online', ok: true });
      return recorded({ name: 'online', ok: true });
    };
    await learnWorkNumber('installation');
    expect(appStore.installation).toBeNull();
    expect(calls.forgotten).toEqual([9]);
  });

  it('leaves newer work that the page started meanwhile', async () => {
    appStore.installation = { name: 'online', steps: [], result: null, number: null };
    calls.runningWork = async () => {
      appStore.installation = { name: 'online', steps: [], result: null, number: null };
      return recorded({ name: 'online', ok: true });
    };
    await learnWorkNumber('installation');
    expect(calls.forgotten).toEqual([]);
  });

  it("is not taken from another component's record", async () => {
    appStore.installation = { name: 'dlss', steps: [], result: null, number: null };
    calls.runningWork = async () => recorded(null);
    await learnWorkNumber('installation');
    expect(appStore.installation?.number).toBeNull();
  });
});

describe('engine events', () => {
  const { onEngineEvent, onEngineLog, onEngineExit } = engineHandlers;

  it('hello starts the run; perf fills the figures with 0 for a missing one; others are ignored', () => {
    onEngineEvent({ t: 'perf', fps: 59.9, frametime_ms: 16.6 });
    vi.advanceTimersByTime(FRAME_MS);
    expect(appStore.launch).toEqual({
      running: false,
      fps: 59.9,
      frametimeMs: 16.6,
      speed: 0,
      lastError: null,
    });
    onEngineEvent({ t: 'hello', engine: 'quorvan-compat' });
    onEngineEvent({ t: 'running', program_id: '0100152000022000' });
    onEngineEvent({ t: 'perf', fps: null, speed: 100 });
    vi.advanceTimersByTime(FRAME_MS);
    expect(appStore.launch).toEqual({
      running: true,
      fps: 0,
      frametimeMs: 0,
      speed: 100,
      lastError: null,
    });
  });

  it('a burst of figures reaches the store once, at the next frame, with the last figures', () => {
    for (let i = 1; i <= 500; i++)
      onEngineEvent({ t: 'perf', fps: i, frametime_ms: 16, speed: 100 });
    expect(appStore.launch.fps).toBeNull();
    vi.advanceTimersByTime(FRAME_MS);
    expect(appStore.launch.fps).toBe(500);
  });

  it('figures waiting for their frame take effect before a later exit, which empties them', () => {
    onEngineEvent({ t: 'hello' });
    onEngineEvent({ t: 'perf', fps: 60, frametime_ms: 16, speed: 100 });
    onEngineExit({ code: 0, message: null });
    vi.advanceTimersByTime(FRAME_MS);
    expect(appStore.launch).toEqual({
      running: false,
      fps: null,
      frametimeMs: null,
      speed: null,
      lastError: null,
    });
  });

  it('a setting report changes the settings and marks them custom', () => {
    onEngineEvent({ t: 'setting', key: 'volume', value: '35' });
    expect([appStore.settings.audio.volume, appStore.settings.preset]).toEqual([
      35,
      'personalizzato',
    ]);
  });

  it('keeps the newest 800 log lines, applied at the next frame', () => {
    for (let i = 1; i <= 801; i++) onEngineLog(`line ${i}`);
    expect(appStore.engineLog).toEqual([]);
    vi.advanceTimersByTime(FRAME_MS);
    expect(appStore.engineLog).toHaveLength(800);
    expect(appStore.engineLog[0]).toBe('line 2');
    expect(appStore.engineLog[799]).toBe('line 801');
  });

  it.each([
    [{ code: 0, message: null }, null],
    [{ code: null, message: 'ended' }, null],
    [{}, null],
    [{ code: 1, message: null }, 'The engine closed with code 1'],
    [{ code: -11, message: 'The engine crashed (SIGSEGV)' }, 'The engine crashed (SIGSEGV)'],
  ])('exit %j', async (exit, lastError) => {
    onEngineEvent({ t: 'hello' });
    onEngineEvent({ t: 'perf', fps: 60, frametime_ms: 16, speed: 100 });
    onEngineExit(exit);
    expect(appStore.launch).toEqual({
      running: false,
      fps: null,
      frametimeMs: null,
      speed: null,
      lastError,
    });
    expect(appStore.toasts.map((t) => [t.text, t.tone])).toEqual(
      lastError ? [[lastError, 'error']] : [],
    );
    await vi.advanceTimersByTimeAsync(7999);
    expect(appStore.toasts).toHaveLength(lastError ? 1 : 0);
    await vi.advanceTimersByTimeAsync(1);
    expect(appStore.toasts).toEqual([]);
  });

  it('the fallback exit text is Italian while the page is', () => {
    setLanguage('it');
    onEngineExit({ code: 3, message: null });
    expect(appStore.launch.lastError).toBe('Il motore si è chiuso con il codice 3');
  });
});

describe('applyEngineSetting', () => {
  // key, value, path of the field, expected value (undefined: unchanged)
  const cases: [string, number, string, unknown][] = [
    ['scaling_filter', 0, 'image.upscaler', 'nearest'],
    ['scaling_filter', 5, 'image.upscaler', 'scaleforce'],
    ['scaling_filter', 14, 'image.upscaler', 'sgsr_edge'],
    ['scaling_filter', 3, 'image.upscaler', undefined],
    ['scaling_filter', 6.5, 'image.upscaler', undefined],
    ['fsr_sharpening_slider', 80, 'image.sharpness', 60],
    ['fsr_sharpening_slider', 81, 'image.sharpness', 60],
    ['fsr_sharpening_slider', 250, 'image.sharpness', 0],
    ['fsr_sharpening_slider', -4, 'image.sharpness', 100],
    ['anti_aliasing', 2, 'image.antiAliasing', 'smaa'],
    ['anti_aliasing', 0, 'image.antiAliasing', 'none'],
    ['anti_aliasing', 3, 'image.antiAliasing', undefined],
    ['resolution_setup', 3, 'image.compatScale', 3],
    ['resolution_setup', 2.6, 'image.compatScale', 3],
    ['resolution_setup', -1, 'image.compatScale', 0],
    ['frame_gen_multiplier', 0, 'smoothness.frameGen', 'off'],
    ['frame_gen_multiplier', 1, 'smoothness.frameGen', 'lsfg'],
    ['frame_gen_flow_scale', 0.4, 'smoothness.flowScale', 0],
    ['volume', 1e12, 'audio.volume', 4294967295],
    ['volume', Number.NaN, 'audio.volume', undefined],
    ['volume', Number.POSITIVE_INFINITY, 'audio.volume', undefined],
    ['hud', 2, 'smoothness.hud', 'full'],
    ['hud', 0, 'smoothness.hud', 'off'],
    ['hud', 7, 'smoothness.hud', undefined],
    ['unknown_key', 1, 'image.upscaler', undefined],
  ];
  const get = (s: Settings, path: string) =>
    path.split('.').reduce<unknown>((o, k) => (o as Record<string, unknown>)[k], s);

  it.each(cases)('%s %d', (key, n, path, expected) => {
    const s = freshDefaults();
    s.image.antiAliasing = 'fxaa';
    s.smoothness.hud = 'compact';
    const before = get(s, path);
    applyEngineSetting(s, key, n);
    expect(get(s, path)).toBe(expected === undefined ? before : expected);
    expect(s.preset).toBe('personalizzato');
  });

  it('the multiplier follows only from 2 up', () => {
    for (const [n, multiplier] of [
      [1, 2],
      [3, 3],
      [0, 2],
    ]) {
      const s = freshDefaults();
      applyEngineSetting(s, 'frame_gen_multiplier', n);
      expect(s.smoothness.multiplier, String(n)).toBe(multiplier);
    }
  });
});
