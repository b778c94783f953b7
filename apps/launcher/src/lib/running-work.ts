// The preparation and the component installation as the page follows them, and how a page loaded
// while one runs in the backend (the window loads its page again when the page's web process has
// ended) makes them up from the backend's answer to `running_work` and the events that reached
// it before that answer.
//
// The answer also names the work that ended last while no page has shown its end (the page that
// followed it went before the user had gone on from its result), with that end: the page shows it
// as the gone page would have, and then has the backend forget it (`forget_ended_work`).
//
// The page subscribes to the events first and then asks. The answer is a snapshot of the steps
// whose events had been queued for the page when it was taken; the events queued shortly before
// it (already in it) and those queued between it and the answer (newer) both arrive before the
// answer, and nothing tells them apart. They are held, and applied over the snapshot so that no
// step ever goes back: an older event then changes nothing, a newer one moves its step on. Events
// after the answer are newer than the snapshot and apply as they come. Only one preparation or
// installation runs at a time and the new page started none, so a done event seen before or after
// the answer is the end of the work the snapshot names.
import { EVENTS } from './events';
import type {
  ComponentDone,
  EventPayloads,
  PrepareDone,
  RunningWork,
  StepEvent,
  StepState,
} from './types';

// A preparation the page follows: its steps in the order each first came, how it ended (none
// while it runs), and the backend's number of it, which forgets its end; null while the page has
// not learnt it.
export interface PreparationState {
  steps: StepEvent[];
  result: PrepareDone | null;
  number: number | null;
}

// A component installation the page follows: the component, its steps (one, for each component),
// how it ended (none while it runs) and its number.
export interface InstallationState {
  name: string;
  steps: StepEvent[];
  result: ComponentDone | null;
  number: number | null;
}

export interface FollowedWork {
  preparation: PreparationState | null;
  installation: InstallationState | null;
}

// The events of a preparation or an installation, by their declared names.
type WorkEventName = (typeof EVENTS)['prepareStep' | 'prepareDone' | 'componentDone'];

// An event that reached the page before the answer to `running_work`: one of the work's events
// with its declared payload.
export type HeldEvent = {
  [E in WorkEventName]: { name: E; payload: EventPayloads[E] };
}[WorkEventName];

// How far a state is: announced, then running, then ended one way or another.
const STAGE: Record<StepState, number> = { pending: 0, running: 1, done: 2, skipped: 2, error: 2 };

const stage = (step: StepEvent) => STAGE[step.state] ?? 0;
// A running step without a figure has not got as far as one with any.
const progressOf = (step: StepEvent) => step.progress ?? -1;

// Whether `next` can follow `current` in one step's run: a later stage, or the same stage and,
// while running, no smaller progress.
export function movesOn(current: StepEvent, next: StepEvent): boolean {
  if (stage(next) !== stage(current)) return stage(next) > stage(current);
  return stage(next) !== STAGE.running || progressOf(next) >= progressOf(current);
}

// A step event takes the place of the entry with its id when it moves that step on, and joins the
// end when the step is new; otherwise the list stays as it is.
export function mergeStep(steps: readonly StepEvent[], event: StepEvent): StepEvent[] {
  const at = steps.findIndex((step) => step.id === event.id);
  if (at < 0) return [...steps, event];
  if (!movesOn(steps[at], event)) return steps.slice();
  const next = steps.slice();
  next[at] = event;
  return next;
}

// The work the page follows once the answer has come: the snapshot's work, running or ended, with
// the held events applied over it in their order. A step event goes to the work that runs; a done
// event ends the work of its kind (an ended one keeps the end the snapshot gave it, which is that
// same event). When the snapshot names no work but a done event was held, that work ended after
// the page had subscribed and before the snapshot: it is followed as ended, with the steps held
// before its end, and no number. Step events of no work the page can tell are dropped.
export function restoreWork(answer: RunningWork | null, held: readonly HeldEvent[]): FollowedWork {
  const ran = answer?.preparation;
  let preparation: PreparationState | null = ran
    ? { steps: ran.steps.slice(), result: ran.result ?? null, number: ran.number }
    : null;
  const installed = answer?.installation;
  let installation: InstallationState | null = installed
    ? {
        name: installed.name,
        steps: installed.steps.slice(),
        result: installed.result ?? null,
        number: installed.number,
      }
    : null;
  // Steps of work the snapshot does not name: kept until a done event says whose they were.
  let loose: StepEvent[] = [];
  for (const event of held) {
    switch (event.name) {
      case EVENTS.prepareStep: {
        const work = installation ?? preparation;
        if (work) work.steps = mergeStep(work.steps, event.payload);
        else loose = mergeStep(loose, event.payload);
        break;
      }
      case EVENTS.prepareDone:
        preparation ??= { steps: loose, result: null, number: null };
        preparation.result ??= event.payload;
        loose = [];
        break;
      case EVENTS.componentDone:
        installation ??= { name: event.payload.name, steps: loose, result: null, number: null };
        installation.result ??= event.payload;
        loose = [];
        break;
    }
  }
  return { preparation, installation };
}

// The work that a live step event belongs to: the installation while one runs, else the
// preparation while one runs, else none.
export function stepTarget(work: FollowedWork): PreparationState | InstallationState | null {
  if (work.installation && work.installation.result === null) return work.installation;
  if (work.preparation && work.preparation.result === null) return work.preparation;
  return null;
}
