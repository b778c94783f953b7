import { describe, expect, it } from 'vitest';
import { LatestValue, LineBuffer } from '../../src/lib/frame-batch';

// A display frame under the test's control: what was scheduled runs when the test says so.
function manualFrames() {
  let queued: (() => void)[] = [];
  return {
    schedule: (run: () => void) => queued.push(run),
    get waiting() {
      return queued.length;
    },
    frame() {
      const running = queued;
      queued = [];
      for (const run of running) run();
    },
  };
}

const numbered = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}`);

describe('line buffer', () => {
  it.each([
    ['fewer lines than the cap', 5, numbered(1, 5)],
    ['exactly the cap', 800, numbered(1, 800)],
    ['one more than the cap drops the first', 801, numbered(2, 801)],
    ['twice the cap', 1600, numbered(801, 1600)],
    ['a flood', 20_001, numbered(19_202, 20_001)],
  ])('%s: keeps the newest 800 in order', (_name, count, expected) => {
    const frames = manualFrames();
    const published: string[][] = [];
    const buffer = new LineBuffer(800, (lines) => published.push(lines), frames.schedule);
    for (let i = 1; i <= count; i++) buffer.push(`line ${i}`);
    frames.frame();
    expect(published).toEqual([expected]);
  });

  it('publishes once per frame, only after lines arrived, and never changes what it published', () => {
    const frames = manualFrames();
    const published: string[][] = [];
    const buffer = new LineBuffer(3, (lines) => published.push(lines), frames.schedule);
    for (const line of ['a', 'b', 'c', 'd']) buffer.push(line);
    expect(published).toEqual([]);
    expect(frames.waiting).toBe(1);
    frames.frame();
    frames.frame();
    expect(published).toEqual([['b', 'c', 'd']]);
    buffer.push('e');
    frames.frame();
    expect(published).toEqual([
      ['b', 'c', 'd'],
      ['c', 'd', 'e'],
    ]);
  });

  it('flush publishes at once, and the frame after it has nothing more to publish', () => {
    const frames = manualFrames();
    const published: string[][] = [];
    const buffer = new LineBuffer(800, (lines) => published.push(lines), frames.schedule);
    buffer.push('a');
    buffer.flush();
    frames.frame();
    expect(published).toEqual([['a']]);
  });
});

describe('latest value', () => {
  it('applies only the last value of a frame, once', () => {
    const frames = manualFrames();
    const applied: number[] = [];
    const latest = new LatestValue<number>((n) => applied.push(n), frames.schedule);
    for (let n = 1; n <= 1000; n++) latest.set(n);
    expect(applied).toEqual([]);
    expect(frames.waiting).toBe(1);
    frames.frame();
    frames.frame();
    expect(applied).toEqual([1000]);
  });

  it('flush applies a waiting value at once and leaves nothing for the frame', () => {
    const frames = manualFrames();
    const applied: number[] = [];
    const latest = new LatestValue<number>((n) => applied.push(n), frames.schedule);
    latest.flush();
    latest.set(7);
    latest.flush();
    frames.frame();
    expect(applied).toEqual([7]);
  });
});
