// Controller navigation: a state machine over the controller's buttons and left stick that turns
// them into arrow-key presses and the shared actions, and the display-frame loop that feeds it.
import { moveFocus } from './focus';
import { useInput } from './input';

export type VirtualButton = 'up' | 'down' | 'left' | 'right' | 'a' | 'b' | 'lb' | 'rb' | 'start';
export const VIRTUAL_BUTTONS: readonly VirtualButton[] = [
  'up',
  'down',
  'left',
  'right',
  'a',
  'b',
  'lb',
  'rb',
  'start',
];

// The stick counts as pushed only beyond this (strictly).
export const STICK_THRESHOLD = 0.6;
export const REPEAT_DELAY_MS = 360;
export const REPEAT_EVERY_MS = 110;

// The parts of the browser's controller record that navigation reads.
export interface PadLike {
  id: string;
  connected: boolean;
  buttons: readonly { pressed: boolean }[];
  axes: readonly number[];
}

export interface PadState {
  // The identifier last reported; null both at start and after the last controller went.
  reported: string | null;
  // For each held button, the time its next repeat is measured from.
  held: Partial<Record<VirtualButton, number>>;
}

export interface PadFrame {
  state: PadState;
  // Present when the controller changed: its identifier, or null when none is left.
  report?: string | null;
  fired: VirtualButton[];
}

export const initialPadState = (): PadState => ({ reported: null, held: {} });

const REPEATS = new Set<VirtualButton>(['up', 'down', 'left', 'right']);

export function activePad(pads: readonly (PadLike | null | undefined)[]): PadLike | null {
  return pads.find((pad) => pad != null && pad.connected) ?? null;
}

export function pressedButtons(pad: PadLike): Set<VirtualButton> {
  const button = (index: number) => pad.buttons[index]?.pressed === true;
  const x = pad.axes[0] ?? 0;
  const y = pad.axes[1] ?? 0;
  const pressed = new Set<VirtualButton>();
  if (button(12) || y < -STICK_THRESHOLD) pressed.add('up');
  if (button(13) || y > STICK_THRESHOLD) pressed.add('down');
  if (button(14) || x < -STICK_THRESHOLD) pressed.add('left');
  if (button(15) || x > STICK_THRESHOLD) pressed.add('right');
  if (button(0)) pressed.add('a');
  if (button(1)) pressed.add('b');
  if (button(4)) pressed.add('lb');
  if (button(5)) pressed.add('rb');
  if (button(9)) pressed.add('start');
  return pressed;
}

// One display frame: which buttons fire at time `now` (ms), given the controller list and
// whether the document has the input focus.
export function padFrame(
  state: PadState,
  pads: readonly (PadLike | null | undefined)[],
  now: number,
  hasFocus: boolean,
): PadFrame {
  const pad = activePad(pads);
  const id = pad ? pad.id : null;
  const frame: PadFrame = {
    state: { reported: state.reported, held: { ...state.held } },
    fired: [],
  };
  if (id !== state.reported) {
    frame.report = id;
    frame.state.reported = id;
  }
  if (!pad || !hasFocus) return frame;
  const pressed = pressedButtons(pad);
  const held = frame.state.held;
  for (const button of VIRTUAL_BUTTONS) {
    const since = held[button];
    if (!pressed.has(button)) {
      delete held[button];
    } else if (since === undefined) {
      held[button] = now;
      frame.fired.push(button);
    } else if (REPEATS.has(button) && now - since > REPEAT_DELAY_MS) {
      held[button] = now - REPEAT_DELAY_MS + REPEAT_EVERY_MS;
      frame.fired.push(button);
    }
  }
  return frame;
}

export interface PadActions {
  back: () => void;
  switchSection: (step: 1 | -1) => void;
  start: () => void;
  onPadChange: (id: string | null) => void;
}

const ARROW_KEYS: Partial<Record<VirtualButton, string>> = {
  up: 'ArrowUp',
  down: 'ArrowDown',
  left: 'ArrowLeft',
  right: 'ArrowRight',
};

function fire(button: VirtualButton, actions: PadActions): void {
  // Every button moves or uses the focus as keys do, so the rings show.
  useInput('keys');
  const key = ARROW_KEYS[button];
  const focused = document.activeElement as HTMLElement | null;
  const target = focused ?? document.body;
  if (key) {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    return;
  }
  switch (button) {
    case 'a':
      if (!focused || focused === document.body) moveFocus('down');
      else focused.click();
      break;
    case 'b':
      actions.back();
      break;
    case 'lb':
      actions.switchSection(-1);
      break;
    case 'rb':
      actions.switchSection(1);
      break;
    case 'start':
      actions.start();
      break;
  }
}

// Polls the first connected controller on every display frame while one is connected, for the
// page's life. With none connected the page does no work per frame: the poller looks once at
// start and then waits for the browser's connection events. The frame that finds the last
// controller gone reports null and stops.
export function installGamepadNavigation(actions: PadActions): void {
  if (typeof navigator.getGamepads !== 'function') return;
  let state = initialPadState();
  let polling = false;
  const tick = (now: number) => {
    const pads = navigator.getGamepads();
    const frame = padFrame(state, pads, now, document.hasFocus());
    state = frame.state;
    if (frame.report !== undefined) actions.onPadChange(frame.report);
    for (const button of frame.fired) fire(button, actions);
    polling = activePad(pads) !== null;
    if (polling) requestAnimationFrame(tick);
  };
  const wake = () => {
    if (polling) return;
    polling = true;
    requestAnimationFrame(tick);
  };
  window.addEventListener('gamepadconnected', wake);
  window.addEventListener('gamepaddisconnected', wake);
  wake();
}
