// The setup wizard's decisions, apart from its markup: where it starts, when it may go on, what
// it inspects by itself and how it words sizes, key revisions and step states.
import type {
  ComponentsStatus,
  FirmwareReport,
  GameFolderScan,
  KeysReport,
  StepEvent,
  SystemInfo,
} from './types';

export const LAST_START_STEP = 3;

// The step the wizard opens on: the sample parameter `step` when given (a number, at most the
// Engine step; anything that is not a number gives Welcome), else Welcome.
export function startStep(param: string | null | undefined): number {
  if (param === null || param === undefined) return 0;
  const n = Number(param);
  if (!Number.isFinite(n)) return 0;
  return Math.min(LAST_START_STEP, Math.max(0, Math.trunc(n)));
}

export interface Reports {
  scan: GameFolderScan | null;
  keys: KeysReport | null;
  firmware: FirmwareReport | null;
}

export const gameReady = (scan: GameFolderScan | null) =>
  scan !== null && scan.base !== null && scan.update !== null;

// Whether the main button may move on from `step` (busy is checked apart).
export function mayGoOn(step: number, reports: Reports): boolean {
  if (step === 1) return gameReady(reports.scan);
  if (step === 2) return reports.keys?.ok === true && reports.firmware?.ok === true;
  return step === 0 || step === 3;
}

// What the automatic inspection looks at: the saved path, else the best candidate, else nothing.
export function autoTarget(saved: string, candidates: readonly string[]): string | null {
  if (saved !== '') return saved;
  return candidates[0] ?? null;
}

// What the automatic search finds and inspects by itself, one after the other.
export type Finding = 'game' | 'keys' | 'firmware';
// For each finding, whether the automatic search is still looking for it: from the wizard's start
// until its own answer for it comes, until it has nothing to inspect, or until the user picks one.
export type Looking = Record<Finding, boolean>;

export const lookingForAll = (): Looking => ({ game: true, keys: true, firmware: true });
export const lookingForNone = (): Looking => ({ game: false, keys: false, firmware: false });

// `size` bytes in GiB with exactly two decimals, in the number format of the language.
export function sizeGb(bytes: number, language: string): string {
  const format = new Intl.NumberFormat(language === 'it' ? 'it-IT' : 'en-GB', {
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  });
  return `${format.format(bytes / 1024 ** 3)} GB`;
}

// The highest master key revision in lower-case hexadecimal, at least two digits; "–" for none.
export function revisionHex(revision: number | null): string {
  return revision === null ? '–' : revision.toString(16).padStart(2, '0');
}

// A package's version as shown: its display version, else "v" and the number.
export const versionText = (pkg: { displayVersion: string | null; version: number }) =>
  pkg.displayVersion ?? `v${pkg.version}`;

// The graphics card line's memory: whole GiB, or null when the card reports none.
export function vramGb(vramMb: number | null | undefined): number | null {
  return vramMb ? Math.round(vramMb / 1024) : null;
}

// A step's state in words: a translation key, or the percentage while it runs with progress.
export function stepStateText(step: StepEvent): { key: string } | { percent: string } {
  switch (step.state) {
    case 'done':
      return { key: 'Done' };
    case 'running':
      return step.progress === null || step.progress === undefined
        ? { key: 'Running' }
        : { percent: `${Math.round(step.progress * 100)}%` };
    case 'skipped':
      return { key: 'Not needed' };
    case 'error':
      return { key: 'Error' };
    default:
      return { key: 'Waiting' };
  }
}

// A step event takes the place of the entry with its id, or joins the end of the list.
export function upsertStep(list: StepEvent[], event: StepEvent): StepEvent[] {
  const at = list.findIndex((step) => step.id === event.id);
  if (at < 0) return [...list, event];
  const next = list.slice();
  next[at] = event;
  return next;
}

export type EngineValue = 'native' | 'compat' | 'online';
export const engineCardOrder: readonly EngineValue[] = ['native', 'compat', 'online'];

export function nativePossible(
  system: SystemInfo | null,
  components: ComponentsStatus | null,
): boolean {
  return system?.nativeEngine === true || components?.nativeDownloadable === true;
}

// The card that Left or Right chooses from the focused one: the nearest enabled card that way,
// without wrapping; none at the ends.
export function neighbourCard(
  from: EngineValue,
  direction: -1 | 1,
  disabled: (value: EngineValue) => boolean,
): EngineValue | null {
  for (
    let at = engineCardOrder.indexOf(from) + direction;
    at >= 0 && at < engineCardOrder.length;
    at += direction
  ) {
    if (!disabled(engineCardOrder[at])) return engineCardOrder[at];
  }
  return null;
}

// The DLSS card shows only for the Native engine, on an NVIDIA card, where the plugin can be built.
export function dlssCardShown(
  engine: string,
  system: SystemInfo | null,
  components: ComponentsStatus | null,
): boolean {
  return engine === 'native' && nvidiaCard(system) !== null && components?.dlssBuildable === true;
}

export function nvidiaCard(system: SystemInfo | null) {
  return system?.gpus?.find((gpu) => gpu.vendor === 'nvidia') ?? null;
}
