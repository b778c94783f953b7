// The shell's event interface: handlers receive the payload alone.
import { shellGlobal } from './global';

export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return shellGlobal().listen(event, (payload) => handler(payload as T));
}
