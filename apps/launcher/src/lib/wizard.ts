// The setup wizard's decisions, apart from its markup: where it starts, when it may go on, what
// it inspects by itself and how it words sizes, key revisions and step states.
import type {
  CandidatePaths,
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

// What a folder's scan sets in the saved paths: the folder and the packages found in it.
export const gamePaths = (folder: string, scan: GameFolderScan) => ({
  gameFolder: folder,
  base: scan.base?.path ?? '',
  update: scan.update?.path ?? '',
  dlc: scan.dlc.map((pkg) => pkg.path),
});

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

// What the automatic search finds and inspects by itself, one after the other, and what the user
// can pick instead.
export type Finding = 'game' | 'keys' | 'firmware';
export const FINDINGS: readonly Finding[] = ['game', 'keys', 'firmware'];

// Who asked for a finding to be read: the automatic search or the user's own pick.
export type Source = 'search' | 'pick';

// A finding's latest request: its number, who made it, the path it reads ('' while the search has
// not chosen one yet) and whether its answer is still to come.
export interface FindingRequest {
  id: number;
  source: Source;
  path: string;
  open: boolean;
}
export type Latest = Record<Finding, FindingRequest>;

// The search's request for every finding is the first, made at the wizard's start: it looks for
// all of them from then on.
export const SEARCH_REQUEST = 0;

export function searchRequests(): Latest {
  const looking = (): FindingRequest => ({
    id: SEARCH_REQUEST,
    source: 'search',
    path: '',
    open: true,
  });
  return { game: looking(), keys: looking(), firmware: looking() };
}

// Reads `path` for request `id` of a finding.
export type Read = (id: number, path: string) => Promise<void>;

// The saved paths the search inspects first, and where it looks for each finding.
type SavedPaths = { gameFolder: string; prodKeys: string; firmware: string };
const SEARCHED: Record<Finding, [keyof SavedPaths, keyof CandidatePaths]> = {
  game: ['gameFolder', 'gameFolders'],
  keys: ['prodKeys', 'keys'],
  firmware: ['firmware', 'firmware'],
};

// The findings whose reads the main button of each step waits for: those the step or a step before
// it shows (the preparation reads them all).
const STEP_FINDINGS: readonly (readonly Finding[])[] = [[], ['game'], FINDINGS, FINDINGS];

// Which answer of each finding is current. A slow or sleeping disk can keep a read going for long,
// and the user may pick again meanwhile, or pick while the search still reads its own: only the
// latest request's answer is taken, however late an earlier one comes, and the main button waits
// for that one alone. `latest` is the wizard's state, which the page makes reactive.
export class FindingRequests {
  private readonly latest: Latest;

  constructor(latest: Latest = searchRequests()) {
    this.latest = latest;
  }

  // A pick of the user's: it takes the place of the finding's earlier request, whose answer will
  // change nothing. Returns its number.
  pick(finding: Finding, path: string): number {
    const id = this.latest[finding].id + 1;
    this.latest[finding] = { id, source: 'pick', path, open: true };
    return id;
  }

  // The search's turn: the game, the keys and the firmware one after the other, each the saved
  // path, else the first candidate, read by `read`. A finding the user picked before its turn is
  // not read; one with nothing found ends the search's request.
  async searchInTurn(found: CandidatePaths, saved: () => SavedPaths, read: Record<Finding, Read>) {
    for (const finding of FINDINGS) {
      const request = this.latest[finding];
      if (request.id !== SEARCH_REQUEST) continue;
      const [setting, candidates] = SEARCHED[finding];
      const path = autoTarget(saved()[setting], found[candidates]);
      if (path === null) {
        request.open = false;
      } else {
        request.path = path;
        await read[finding](SEARCH_REQUEST, path);
      }
    }
  }

  // The search failed: it looks for nothing more.
  endSearch() {
    for (const finding of FINDINGS) {
      if (this.latest[finding].id === SEARCH_REQUEST) this.latest[finding].open = false;
    }
  }

  // Awaits `reading`, the answer to request `id` of `finding`. When that request is still the
  // latest, it ends and the answer goes to `take`, or a failure to `fail`; otherwise a later
  // request has taken its place and neither is called.
  async answer<T>(
    finding: Finding,
    id: number,
    reading: Promise<T>,
    { take, fail }: { take: (answer: T) => void; fail: (error: unknown) => void },
  ): Promise<void> {
    let answer: { ok: true; value: T } | { ok: false; error: unknown };
    try {
      answer = { ok: true, value: await reading };
    } catch (error) {
      answer = { ok: false, error };
    }
    const request = this.latest[finding];
    if (request.id !== id) return;
    request.open = false;
    if (answer.ok) take(answer.value);
    else fail(answer.error);
  }

  // The search still looks for the finding: its request is the latest and has no answer yet.
  looking(finding: Finding): boolean {
    return this.latest[finding].source === 'search' && this.latest[finding].open;
  }

  // The user's latest pick of the finding is being read.
  reading(finding: Finding): boolean {
    return this.latest[finding].source === 'pick' && this.latest[finding].open;
  }

  // Whether the main button of `step` waits: the latest request of one of its findings has no
  // answer yet. The search's request counts from the wizard's start, also while the search reads
  // another finding first: the button then waits once for the whole search, rather than coming on
  // and going off again between its reads (a focus on it would be lost each time it goes off).
  busy(step: number): boolean {
    return (STEP_FINDINGS[step] ?? []).some((finding) => this.latest[finding].open);
  }

  // The path of the finding's latest request: the current pick, where a file chooser starts;
  // undefined when there is none.
  path(finding: Finding): string | undefined {
    return this.latest[finding].path || undefined;
  }
}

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
