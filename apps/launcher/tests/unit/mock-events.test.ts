import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockBackend, readMockParams, resetSample } from '../../src/lib/mock';

// The sample runs play their events on the page's window; here a recording one.
let events: { at: number; name: string; detail: Record<string, unknown> }[];
let start: number;

beforeEach(() => {
  vi.useFakeTimers();
  events = [];
  start = Date.now();
  vi.stubGlobal('window', {
    dispatchEvent: (e: CustomEvent) =>
      events.push({ at: Date.now() - start, name: e.type, detail: e.detail }),
  });
  resetSample(readMockParams('?page=home', false));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function run(command: string, args: Record<string, unknown> = {}) {
  const answer = mockBackend(command, args);
  await vi.advanceTimersByTimeAsync(120);
  return answer;
}

describe('sample runs', () => {
  it('a preparation reports four steps in five progress stages 220 ms apart, then done', async () => {
    expect(await run('prepare', { engine: 'native' })).toBeNull();
    await vi.advanceTimersByTimeAsync(5000);
    const steps = events.filter((e) => e.name === 'prepare://step');
    expect(steps).toHaveLength(24);
    expect(steps.some((e) => e.detail.state === 'pending')).toBe(false);
    expect(steps.slice(0, 6).map((e) => [e.detail.state, e.detail.progress])).toEqual([
      ['running', 0],
      ['running', 0.25],
      ['running', 0.5],
      ['running', 0.75],
      ['running', 1],
      ['done', 1],
    ]);
    expect([...new Set(steps.map((e) => e.detail.id))]).toEqual([
      'keys',
      'firmware',
      'base',
      'config',
    ]);
    expect(steps.every((e) => e.detail.detail === null)).toBe(true);
    expect(steps[1].at - steps[0].at).toBe(220);
    const done = events.at(-1)!;
    expect([done.name, done.detail]).toEqual(['prepare://done', { ok: true }]);
    expect(done.at).toBeGreaterThanOrEqual(120 + 4400);
    expect(done.at).toBeLessThan(120 + 4500);
  });

  it('an installation counts up to 100 %, sets its flag and ends with component://done', async () => {
    const before = (await run('components_status')) as Record<string, unknown>;
    expect([
      before.nativeEngine,
      before.dlssInstalled,
      before.nativeDownloadable,
      before.dlssBuildable,
    ]).toEqual([null, false, true, true]);
    await run('install_component', { name: 'native' });
    await vi.advanceTimersByTimeAsync(2500);
    const steps = events.filter((e) => e.name === 'prepare://step');
    expect(steps.map((e) => e.detail.detail)).toEqual([
      ...[0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100].map((n) => `Downloading: ${n}%`),
      'Ready',
    ]);
    expect(
      steps.every((e) => e.detail.id === 'native-engine' && e.detail.label === 'Native engine'),
    ).toBe(true);
    expect(steps[10].detail.progress).toBeCloseTo(1);
    expect(events.at(-1)).toMatchObject({
      name: 'component://done',
      detail: { ok: true, name: 'native' },
    });
    const after = (await run('components_status')) as Record<string, unknown>;
    expect(after.nativeEngine).toBe(
      'C:\\Users\\Player\\AppData\\Local\\Quorvan\\data\\engines\\native\\v0.2.4',
    );
    expect(after.dlssInstalled).toBe(false);
    expect(((await run('system_info')) as Record<string, unknown>).nativeEngine).toBe(true);
  });

  it('a race says hello, runs, reports twenty figures and exits; stop_engine does not end it', async () => {
    await run('launch', { engine: 'compat', room: null });
    await vi.advanceTimersByTimeAsync(3000);
    await run('stop_engine');
    await vi.advanceTimersByTimeAsync(10000);
    const names = events.map((e) => (e.name === 'engine://event' ? e.detail.t : e.name));
    expect(names[0]).toBe('hello');
    expect(names[1]).toBe('running');
    expect(names.filter((n) => n === 'perf')).toHaveLength(20);
    expect(names.filter((n) => n === 'engine://exit')).toHaveLength(2);
    expect(names.at(-1)).toBe('engine://exit');
    const early = events.findIndex((e) => e.name === 'engine://exit');
    expect(early).toBeLessThan(events.length - 1);
    const perf = events.find((e) => e.detail.t === 'perf')!;
    expect(perf.detail.fps).toBeGreaterThanOrEqual(59.9);
    expect(perf.detail.fps).toBeLessThan(60);
    expect(events.at(-1)!.at - events[0].at).toBe(800 + 20 * 500);
  });
});
