// Engines can write thousands of lines in a burst, each arriving as its own event. Changing
// reactive state per event makes every one of them pay for the views that depend on it, and the
// page falls seconds behind its input. These helpers take events into plain values at the cost
// of a push or an assignment and hand the result to the reactive state once per display frame.

// Runs `run` before the next display frame; a page without display frames (tests under Node)
// uses a timer of about one frame instead.
export function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 16);
}

// Runs `run` once in the next frame however often it is asked before then; a request made while
// `run` is running asks for the frame after.
export class FrameFlush {
  private scheduled = false;

  constructor(
    private readonly run: () => void,
    private readonly schedule: (run: () => void) => void = nextFrame,
  ) {}

  request(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      this.run();
    });
  }
}

// The newest `cap` lines of a stream, oldest first. Lines are kept in a plain array; at most once
// per frame `publish` receives a fresh array of the newest `cap` lines, which is never changed
// afterwards, so it may be handed to the view as it is.
export class LineBuffer {
  private lines: string[] = [];
  private changed = false;
  private readonly frame: FrameFlush;

  constructor(
    private readonly cap: number,
    private readonly publish: (lines: string[]) => void,
    schedule: (run: () => void) => void = nextFrame,
  ) {
    this.frame = new FrameFlush(() => this.flush(), schedule);
  }

  push(line: string): void {
    this.lines.push(line);
    // Trimmed only once twice the cap is held, so each line costs a constant amount on average.
    if (this.lines.length >= 2 * this.cap) this.lines = this.lines.slice(-this.cap);
    this.changed = true;
    this.frame.request();
  }

  // Publishes now what has arrived since the last publication; nothing when nothing has.
  flush(): void {
    if (!this.changed) return;
    this.changed = false;
    if (this.lines.length > this.cap) this.lines = this.lines.slice(-this.cap);
    this.publish(this.lines.slice());
  }
}

// The latest of a stream of values, handed to `apply` at most once per frame. `flush` applies a
// waiting value at once, for callers whose next change must come after it.
export class LatestValue<T> {
  private waiting: { value: T } | null = null;
  private readonly frame: FrameFlush;

  constructor(
    private readonly apply: (value: T) => void,
    schedule: (run: () => void) => void = nextFrame,
  ) {
    this.frame = new FrameFlush(() => this.flush(), schedule);
  }

  set(value: T): void {
    this.waiting = { value };
    this.frame.request();
  }

  flush(): void {
    const waiting = this.waiting;
    if (waiting === null) return;
    this.waiting = null;
    this.apply(waiting.value);
  }
}
