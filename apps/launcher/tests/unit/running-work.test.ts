import { describe, expect, it } from 'vitest';
import { EVENTS } from '../../src/lib/bridge';
import {
  mergeStep,
  movesOn,
  restoreWork,
  stepTarget,
  type HeldEvent,
} from '../../src/lib/running-work';
import type {
  ComponentDone,
  PrepareDone,
  RunningWork,
  StepEvent,
  StepState,
} from '../../src/lib/types';

const step = (id: string, state: StepState, progress: number | null = null): StepEvent => ({
  id,
  label: `${id} label`,
  state,
  detail: null,
  progress,
});
const held = (s: StepEvent): HeldEvent => ({ name: EVENTS.prepareStep, payload: s });
const prepareDone = (ok: boolean): PrepareDone =>
  ok ? { ok: true } : { ok: false, message: 'Cancelled' };
const prepared = (ok: boolean): HeldEvent => ({
  name: EVENTS.prepareDone,
  payload: prepareDone(ok),
});
const installed = (name: string): HeldEvent => ({
  name: EVENTS.componentDone,
  payload: { name, ok: true },
});
const preparing = (...steps: StepEvent[]): RunningWork => ({
  engine: false,
  preparation: { engine: 'compat', number: 3, steps, result: null },
  installation: null,
});
// The snapshot of a preparation that ended before it, its end unseen.
const preparedBefore = (result: PrepareDone, ...steps: StepEvent[]): RunningWork => ({
  engine: false,
  preparation: { engine: 'compat', number: 3, steps, result },
  installation: null,
});
const installing = (...steps: StepEvent[]): RunningWork => ({
  engine: false,
  preparation: null,
  installation: { name: 'online', number: 4, steps, result: null },
});
const installedBefore = (result: ComponentDone, ...steps: StepEvent[]): RunningWork => ({
  engine: false,
  preparation: null,
  installation: { name: result.name, number: 4, steps, result },
});
const idle: RunningWork = { engine: false, preparation: null, installation: null };
// A step list as `id:state@progress`, short enough for a table.
const shown = (steps: readonly StepEvent[] | undefined) =>
  (steps ?? []).map((s) => `${s.id}:${s.state}${s.progress === null ? '' : `@${s.progress}`}`);

describe('a step moves on, never back', () => {
  it.each<[string, StepEvent, StepEvent, boolean]>([
    ['pending to running', step('a', 'pending'), step('a', 'running'), true],
    ['running to done', step('a', 'running', 0.5), step('a', 'done', 1), true],
    ['running to error', step('a', 'running', 0.5), step('a', 'error'), true],
    ['pending straight to error', step('a', 'pending'), step('a', 'error'), true],
    ['running back to pending', step('a', 'running'), step('a', 'pending'), false],
    ['done back to running', step('a', 'done', 1), step('a', 'running', 1), false],
    ['skipped back to pending', step('a', 'skipped'), step('a', 'pending'), false],
    ['progress up', step('a', 'running', 0.25), step('a', 'running', 0.5), true],
    [
      'the same progress again (a new detail)',
      step('a', 'running', 0.5),
      step('a', 'running', 0.5),
      true,
    ],
    ['progress down', step('a', 'running', 0.5), step('a', 'running', 0.25), false],
    ['a first figure', step('a', 'running'), step('a', 'running', 0), true],
    ['no figure after one', step('a', 'running', 0.1), step('a', 'running'), false],
    ['pending again', step('a', 'pending'), step('a', 'pending'), true],
  ])('%s: %s', (_, current, next, expected) => {
    expect(movesOn(current, next)).toBe(expected);
  });

  it('merges into the list in place, appends a new step, and keeps the list when it would go back', () => {
    const list = [step('keys', 'done', 1), step('base', 'running', 0.5)];
    expect(shown(mergeStep(list, step('base', 'running', 0.75)))).toEqual([
      'keys:done@1',
      'base:running@0.75',
    ]);
    expect(shown(mergeStep(list, step('keys', 'running', 0.2)))).toEqual([
      'keys:done@1',
      'base:running@0.5',
    ]);
    expect(shown(mergeStep(list, step('dlc', 'skipped')))).toEqual([
      'keys:done@1',
      'base:running@0.5',
      'dlc:skipped',
    ]);
    expect(shown(list)).toEqual(['keys:done@1', 'base:running@0.5']);
  });
});

// Each ordering the page can meet: the answer's snapshot, and the events that reached the page
// before the answer (older ones already in the snapshot, newer ones not), in the order they came.
describe('the work a page loaded meanwhile follows', () => {
  it.each<[string, RunningWork | null, HeldEvent[], string[] | null, string | null]>([
    ['nothing runs, nothing came', idle, [], null, null],
    [
      'the snapshot alone',
      preparing(step('keys', 'done', 1), step('base', 'running', 0.4)),
      [],
      ['keys:done@1', 'base:running@0.4'],
      null,
    ],
    [
      'events older than the snapshot change nothing',
      preparing(step('keys', 'done', 1), step('base', 'running', 0.4)),
      [
        held(step('keys', 'running')),
        held(step('base', 'pending')),
        held(step('base', 'running', 0.2)),
      ],
      ['keys:done@1', 'base:running@0.4'],
      null,
    ],
    [
      'events newer than the snapshot move their steps on',
      preparing(step('keys', 'done', 1), step('base', 'running', 0.4)),
      [
        held(step('base', 'running', 0.6)),
        held(step('base', 'done', 1)),
        held(step('update', 'running', 0)),
      ],
      ['keys:done@1', 'base:done@1', 'update:running@0'],
      null,
    ],
    [
      'older and newer mixed, in the order they came',
      preparing(step('keys', 'done', 1), step('firmware', 'running')),
      [
        held(step('keys', 'running')),
        held(step('firmware', 'pending')),
        held(step('firmware', 'running')),
        held(step('firmware', 'error')),
      ],
      ['keys:done@1', 'firmware:error'],
      null,
    ],
    [
      'a done event before the answer ends the preparation of the snapshot',
      preparing(step('config', 'running')),
      [held(step('config', 'done', 1)), prepared(true)],
      ['config:done@1'],
      'ok',
    ],
    [
      'a failed end keeps the steps as they stood',
      preparing(step('base', 'running', 0.3)),
      [held(step('base', 'error')), prepared(false)],
      ['base:error'],
      'Cancelled',
    ],
    [
      'a preparation that ended before the snapshot, after the page had subscribed',
      idle,
      [
        held(step('dlc', 'running')),
        held(step('dlc', 'done', 1)),
        held(step('config', 'done', 1)),
        prepared(true),
      ],
      ['dlc:done@1', 'config:done@1'],
      'ok',
    ],
    [
      'step events of no work the page can tell are dropped',
      idle,
      [held(step('keys', 'running'))],
      null,
      null,
    ],
    [
      'the snapshot itself has no step yet',
      preparing(),
      [held(step('keys', 'pending'))],
      ['keys:pending'],
      null,
    ],
    [
      'a snapshot of a preparation that ended while no page showed it',
      preparedBefore(prepareDone(true), step('keys', 'done', 1), step('config', 'done', 1)),
      [],
      ['keys:done@1', 'config:done@1'],
      'ok',
    ],
    [
      'a failed end in the snapshot, its done event held as well',
      preparedBefore(prepareDone(false), step('base', 'error')),
      [held(step('base', 'error')), prepared(false)],
      ['base:error'],
      'Cancelled',
    ],
    [
      'an end in the snapshot stays the end, whatever older events came',
      preparedBefore(prepareDone(false), step('base', 'error')),
      [held(step('base', 'running', 0.9)), prepared(true)],
      ['base:error'],
      'Cancelled',
    ],
  ])('%s', (_, answer, events, steps, result) => {
    const work = restoreWork(answer, events);
    expect(work.installation).toBeNull();
    if (steps === null) {
      expect(work.preparation).toBeNull();
      return;
    }
    expect(shown(work.preparation?.steps)).toEqual(steps);
    const ended = work.preparation?.result ?? null;
    expect(ended === null ? null : ended.ok ? 'ok' : ended.message).toBe(result);
    // The snapshot's number goes with its work; an end the snapshot does not name has none.
    expect(work.preparation?.number).toBe(answer?.preparation ? 3 : null);
  });

  it.each<[string, RunningWork | null, HeldEvent[], string[] | null, boolean]>([
    [
      "an installation's steps go to it",
      installing(step('online-engine', 'running', 0.2)),
      [held(step('online-engine', 'running', 0.1)), held(step('online-engine', 'running', 0.5))],
      ['online-engine:running@0.5'],
      false,
    ],
    [
      'its done event before the answer ends it',
      installing(step('online-engine', 'running', 0.9)),
      [held(step('online-engine', 'done', 1)), installed('online')],
      ['online-engine:done@1'],
      true,
    ],
    [
      'one that ended before the snapshot is followed as ended',
      idle,
      [
        held(step('native-engine', 'running', 0)),
        held(step('native-engine', 'done', 1)),
        installed('native'),
      ],
      ['native-engine:done@1'],
      true,
    ],
    ['no answer at all: the held events alone', null, [installed('dlss')], [], true],
    [
      'one that ended while no page showed it',
      installedBefore(
        { name: 'online', ok: false, message: 'Checksum mismatch' },
        step('online-engine', 'error'),
      ),
      [],
      ['online-engine:error'],
      true,
    ],
  ])('%s', (_, answer, events, steps, ended) => {
    const work = restoreWork(answer, events);
    expect(work.preparation).toBeNull();
    expect(shown(work.installation?.steps)).toEqual(steps);
    expect(work.installation?.result !== null).toBe(ended);
    expect(work.installation?.number).toBe(answer?.installation ? 4 : null);
  });

  it('names the component of the snapshot, or of its done event', () => {
    expect(restoreWork(installing(), []).installation?.name).toBe('online');
    expect(restoreWork(idle, [installed('native')]).installation?.name).toBe('native');
  });

  it("keeps an ended snapshot's own end: the payload of its done event", () => {
    const done = { name: 'online', ok: false, message: 'Checksum mismatch' };
    expect(restoreWork(installedBefore(done), []).installation?.result).toEqual(done);
    expect(restoreWork(preparedBefore(prepareDone(true)), []).preparation?.result).toEqual({
      ok: true,
    });
  });

  it('leaves the answer it was given as it was', () => {
    const answer = preparing(step('keys', 'running'));
    restoreWork(answer, [held(step('keys', 'done', 1)), held(step('base', 'pending'))]);
    expect(shown(answer.preparation?.steps)).toEqual(['keys:running']);
  });
});

describe('where a live step event goes', () => {
  it('to the installation that runs, else to the preparation that runs, else nowhere', () => {
    const preparation = { steps: [], result: null, number: 1 };
    const installation = { name: 'online', steps: [], result: null, number: null };
    expect(stepTarget({ preparation, installation })).toBe(installation);
    expect(stepTarget({ preparation, installation: null })).toBe(preparation);
    expect(
      stepTarget({
        preparation: { steps: [], result: { ok: true }, number: 1 },
        installation: null,
      }),
    ).toBeNull();
    expect(stepTarget({ preparation: null, installation: null })).toBeNull();
  });
});
