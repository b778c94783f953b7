// The shell's command interface.
import { shellGlobal } from './global';

export function invoke<T>(command: string, args: Record<string, unknown>): Promise<T> {
  return shellGlobal().invoke(command, args) as Promise<T>;
}
