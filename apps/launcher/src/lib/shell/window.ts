// The shell's interface to the current window.
import { shellGlobal } from './global';

export function currentWindow() {
  return shellGlobal().window;
}
