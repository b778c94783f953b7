// The page's one state store: the settings every page edits, the machine facts, the current
// section, the running game as the engine reports it, the engine's recent lines, the preparation
// and the component installation the page follows, and the toasts.
import { EVENTS, backend, listenEvent } from './bridge';
import { installedToast } from './components';
import { LatestValue, LineBuffer } from './frame-batch';
import { resolveLanguage, setLanguage, translate } from './i18n.svelte';
import { mockParams, type MockParams } from './mock-params';
import { CUSTOM_PRESET, freshDefaults } from './presets';
import {
  restoreWork,
  stepTarget,
  type HeldEvent,
  type InstallationState,
  type PreparationState,
} from './running-work';
import type {
  ComponentDone,
  EngineExit,
  PrepareDone,
  RunningWork,
  Settings,
  StepEvent,
  SystemInfo,
} from './types';
import { upsertStep } from './wizard';

export type Tone = 'info' | 'ok' | 'warn' | 'error';
export interface Toast {
  id: number;
  text: string;
  tone: Tone;
}
export interface LaunchState {
  running: boolean;
  fps: number | null;
  frametimeMs: number | null;
  speed: number | null;
  lastError: string | null;
}

export const sections = [
  { id: 'home', label: 'Play', hint: 'Start and summary' },
  { id: 'grafica', label: 'Graphics', hint: 'Resolution, upscaling, smoothness' },
  { id: 'controlli', label: 'Controls', hint: 'Controllers and shortcuts' },
  { id: 'audio', label: 'Audio', hint: 'Volume and output' },
  { id: 'online', label: 'Online', hint: 'Online races and rooms' },
  { id: 'mod', label: 'Mods', hint: 'Extra content' },
  { id: 'sistema', label: 'System', hint: 'Files, language, logs' },
] as const;
export type SectionId = (typeof sections)[number]['id'];

export const SAVE_DELAY_MS = 350;
export const TOAST_MS = 4200;
export const ENGINE_EXIT_TOAST_MS = 8000;
export const ENGINE_LOG_LINES = 800;
export const INSTALL_FAILED_TOAST_MS = 8000;

const emptyLaunch = (): LaunchState => ({
  running: false,
  fps: null,
  frametimeMs: null,
  speed: null,
  lastError: null,
});

export const appStore = $state({
  settings: freshDefaults(),
  system: null as SystemInfo | null,
  page: 'home' as SectionId,
  loaded: false,
  launch: emptyLaunch(),
  engineLog: [] as string[],
  // The preparation the wizard started, or the one that ran or ended unseen when the page loaded;
  // it stays, ended, until the wizard is finished or starts another.
  preparation: null as PreparationState | null,
  // The component installation a page started, or the one that ran when the page loaded; it goes
  // with its own done event. One that had ended when the page loaded is told at once and goes.
  installation: null as InstallationState | null,
  toasts: [] as Toast[],
});

let saveTimer: ReturnType<typeof setTimeout> | undefined;
let toastCounter = 0;
// The sample parameters that `init` and `applyLanguage` honour; tests replace them.
let sampleParams: MockParams | null = mockParams;

export function setSampleParams(params: MockParams | null): void {
  sampleParams = params;
}

function isSection(id: string): id is SectionId {
  return sections.some((s) => s.id === id);
}

export function applyLanguage(): void {
  const forced = sampleParams?.lang;
  if (forced === 'en' || forced === 'it') {
    setLanguage(forced);
    return;
  }
  setLanguage(resolveLanguage(appStore.settings.ui.language, appStore.system?.locale ?? null));
}

// The preparation's and the installation's events that came before the answer to running_work,
// in their order; null once it has come.
let held: HeldEvent[] | null = null;

// Loads the settings and the machine facts together; uses them only when both arrive. Events
// reach the store only once the settings are there. A page loaded while the backend works (the
// window loads its page again when the page's web process has ended) never saw what came before
// it, so it asks the backend what runs: a race, a preparation, an installation, or the preparation
// or installation that ended while no page showed its end. It asks once subscribed, and shows
// nothing before the answer, so it opens where that work shows: the wizard at its last step, also
// on its result (a preparation is started from the wizard, which saved the setup as not done
// first), or, while an installation runs and no race does, the System page, whose cards show every
// component's installation. An installation that has ended is told by its toast wherever the page
// opens (showEndedWork). An engine's exit that comes meanwhile arrives after the answer, or before
// an answer that already says false; the preparation's and the installation's events are held
// until the answer and merged with it (./running-work).
export async function init(): Promise<void> {
  const [settings, system] = await Promise.all([backend.getSettings(), backend.systemInfo()]);
  appStore.settings = settings;
  appStore.system = system;
  applyLanguage();
  if (sampleParams && isSection(sampleParams.page)) appStore.page = sampleParams.page;
  held = [];
  let running: RunningWork | null = null;
  try {
    await Promise.all([
      listenEvent(EVENTS.engineEvent, onEngineEvent),
      listenEvent(EVENTS.engineLog, onEngineLog),
      listenEvent(EVENTS.engineExit, onEngineExit),
      listenEvent(EVENTS.prepareStep, onPrepareStep),
      listenEvent(EVENTS.prepareDone, onPrepareDone),
      listenEvent(EVENTS.componentDone, onComponentDone),
    ]);
    running = await backend.runningWork().catch(() => null);
    const work = restoreWork(running, held);
    appStore.preparation = work.preparation;
    appStore.installation = work.installation;
  } finally {
    held = null;
  }
  if (running?.engine) appStore.launch.running = true;
  const installing = appStore.installation !== null && appStore.installation.result === null;
  if (!sampleParams && installing && !running?.engine && appStore.settings.setupDone) {
    appStore.page = 'sistema';
  }
  appStore.loaded = true;
  showEndedWork();
}

// Work that had ended when the page loaded, its end unseen: the page that followed it went first.
// An installation's end is told now by its toast, as a page that installs components tells it.
// A preparation's end is the wizard's to show while the setup is not done; once it is done, the
// user had already gone on from it (the setup was saved, its end not yet forgotten).
function showEndedWork(): void {
  const installation = appStore.installation;
  if (installation?.result) {
    appStore.installation = null;
    tellInstallationEnd(installation.result, translate('Installation failed'));
    forgetEndedWork(installation.number);
  }
  const preparation = appStore.preparation;
  if (preparation?.result && appStore.settings.setupDone) {
    appStore.preparation = null;
    forgetEndedWork(preparation.number);
  }
}

// The toast of an installation's end: the component's own text, or the failure's reason
// (`failedText` when the backend gave none).
export function tellInstallationEnd(done: ComponentDone, failedText: string): void {
  if (done?.ok) toast(translate(installedToast(done.name)), 'ok');
  else toast(done?.message || failedText, 'error', INSTALL_FAILED_TOAST_MS);
}

// The page has shown the end of work `number` and the user has gone on from it: the backend
// forgets it, so a page loaded later does not show it again. Work whose number the page never
// learnt has nothing to forget; a failure only means such a page would show it once more.
export function forgetEndedWork(number: number | null): void {
  if (number === null) return;
  backend.forgetEndedWork(number).catch(() => {});
}

// Learns the number of the preparation or installation that this page has just started, from the
// backend's record once the start was answered: nothing else starts work meanwhile. When the page
// has let that work go already (its end came first and was shown) and follows none other of its
// kind, the ended work recorded is that one, and the backend forgets it now. (Work the page
// started since then may be the one recorded: it stays.)
export async function learnWorkNumber(kind: 'preparation' | 'installation'): Promise<void> {
  const work: PreparationState | InstallationState | null = appStore[kind];
  if (!work) return;
  const recorded = await backend.runningWork().then(
    (answer) => answer?.[kind],
    () => null,
  );
  if (!recorded) return;
  if ('name' in work && 'name' in recorded && work.name !== recorded.name) return;
  if (appStore[kind] === work) work.number = recorded.number;
  else if (appStore[kind] === null && recorded.result) forgetEndedWork(recorded.number);
}

// A step event goes to the installation or the preparation that runs.
function onPrepareStep(step: StepEvent): void {
  if (held) {
    held.push({ name: EVENTS.prepareStep, payload: step });
    return;
  }
  const work = stepTarget(appStore);
  if (work) work.steps = upsertStep(work.steps, step);
}

function onPrepareDone(done: PrepareDone): void {
  if (held) {
    held.push({ name: EVENTS.prepareDone, payload: done });
    return;
  }
  if (appStore.preparation && appStore.preparation.result === null) {
    appStore.preparation.result = done;
  }
}

// The installation is over when the end is its own; the page that shows it says how it ended
// (ComponentInstall), as it comes, so the backend forgets it at once.
function onComponentDone(done: ComponentDone): void {
  if (held) {
    held.push({ name: EVENTS.componentDone, payload: done });
    return;
  }
  const installation = appStore.installation;
  if (installation?.result !== null || installation.name !== done?.name) return;
  appStore.installation = null;
  forgetEndedWork(installation.number);
}

export function scheduleSave(): void {
  if (!appStore.loaded) return;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = undefined;
    backend.saveSettings(snapshotSettings()).catch(sayNotSaved);
  }, SAVE_DELAY_MS);
}

// The toast of a save that failed.
export function sayNotSaved(error: unknown): void {
  toast(translate('Settings not saved: {error}', { error: String(error) }), 'error');
}

// Cancels a pending save and saves now; a failure reaches the caller.
export function saveNow(): Promise<null> {
  clearTimeout(saveTimer);
  saveTimer = undefined;
  return backend.saveSettings(snapshotSettings());
}

function snapshotSettings(): Settings {
  return $state.snapshot(appStore.settings) as Settings;
}

export function toast(text: string, tone: Tone = 'info', ms: number = TOAST_MS): void {
  const id = ++toastCounter;
  appStore.toasts.push({ id, text, tone });
  setTimeout(() => {
    const at = appStore.toasts.findIndex((t) => t.id === id);
    if (at >= 0) appStore.toasts.splice(at, 1);
  }, ms);
}

const upscalerByNumber: Record<number, string> = {
  0: 'nearest',
  1: 'bilinear',
  2: 'bicubic',
  4: 'lanczos',
  5: 'scaleforce',
  6: 'fsr1',
  7: 'area',
  12: 'mmpx',
  13: 'sgsr',
  14: 'sgsr_edge',
};
const antiAliasingByNumber = ['none', 'fxaa', 'smaa'];
const hudByNumber = ['off', 'compact', 'full'];
const UINT32_MAX = 4294967295;

// A whole number inside the range that the settings record accepts for the field.
function whole(n: number, max = UINT32_MAX): number {
  return Math.min(max, Math.max(0, Math.round(n)));
}

// Writes a setting that the engine reports back into `settings`; afterwards the settings count
// as hand-made, whatever the key. A number that is not finite changes no field.
export function applyEngineSetting(settings: Settings, key: string, n: number): void {
  if (Number.isFinite(n)) {
    switch (key) {
      case 'scaling_filter':
        if (Object.hasOwn(upscalerByNumber, n)) settings.image.upscaler = upscalerByNumber[n];
        break;
      case 'fsr_sharpening_slider':
        settings.image.sharpness = whole(100 - n / 2, 100);
        break;
      case 'anti_aliasing':
        if (Number.isInteger(n) && antiAliasingByNumber[n])
          settings.image.antiAliasing = antiAliasingByNumber[n];
        break;
      case 'resolution_setup':
        settings.image.compatScale = whole(n);
        break;
      case 'frame_gen_multiplier':
        settings.smoothness.frameGen = n === 0 ? 'off' : 'lsfg';
        if (n >= 2) settings.smoothness.multiplier = whole(n);
        break;
      case 'frame_gen_flow_scale':
        settings.smoothness.flowScale = whole(n);
        break;
      case 'volume':
        settings.audio.volume = whole(n);
        break;
      case 'hud':
        if (Number.isInteger(n) && hudByNumber[n]) settings.smoothness.hud = hudByNumber[n];
        break;
    }
  }
  settings.preset = CUSTOM_PRESET;
}

interface PerfFigures {
  fps: number;
  frametimeMs: number;
  speed: number;
}

// An engine may report its figures many times a frame; only the latest of a frame is shown.
const perfFigures = new LatestValue<PerfFigures>((figures) => {
  appStore.launch.fps = figures.fps;
  appStore.launch.frametimeMs = figures.frametimeMs;
  appStore.launch.speed = figures.speed;
});

function onEngineEvent(event: Record<string, unknown>): void {
  if (event === null || typeof event !== 'object') return;
  if (event.t === 'perf') {
    perfFigures.set({
      fps: figure(event.fps),
      frametimeMs: figure(event.frametime_ms),
      speed: figure(event.speed),
    });
    return;
  }
  // Figures still waiting for their frame come first, so events take effect in their order.
  perfFigures.flush();
  switch (event.t) {
    case 'hello':
      appStore.launch.running = true;
      break;
    case 'setting':
      applyEngineSetting(appStore.settings, String(event.key), Number(event.value));
      break;
  }
}

function figure(value: unknown): number {
  return typeof value === 'number' ? value : 0;
}

// Lines are kept in a plain array and the store's list is replaced whole by the newest lines once
// per frame: the views pay per frame, not per line, and nothing moves 800 reactive elements.
const engineLines = new LineBuffer(ENGINE_LOG_LINES, (lines) => {
  appStore.engineLog = lines;
});

function onEngineLog(line: string): void {
  engineLines.push(String(line));
}

function onEngineExit(exit: EngineExit): void {
  perfFigures.flush();
  const code = exit?.code ?? null;
  const failed = code !== 0 && code !== null;
  const launch = emptyLaunch();
  if (failed) {
    launch.lastError = exit.message ?? translate('The engine closed with code {code}', { code });
  }
  appStore.launch = launch;
  if (failed) toast(launch.lastError as string, 'error', ENGINE_EXIT_TOAST_MS);
}

// For tests: the handlers that `init` subscribes.
export const engineHandlers = { onEngineEvent, onEngineLog, onEngineExit };
export const workHandlers = { onPrepareStep, onPrepareDone, onComponentDone };
