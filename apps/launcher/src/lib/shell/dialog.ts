// The shell's open dialog: one file or folder, never several.
import type { DialogOptions } from '../types';
import { shellGlobal } from './global';

export async function open(options: DialogOptions): Promise<string | null> {
  const result = await shellGlobal().pickPath({
    directory: options.directory ?? false,
    multiple: false,
    title: options.title,
    filters: options.filters,
    defaultPath: options.defaultPath,
  });
  return typeof result === 'string' ? result : null;
}
