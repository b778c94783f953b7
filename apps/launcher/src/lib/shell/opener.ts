// The shell's opener: a URL with the desktop's default application.
import { shellGlobal } from './global';

export async function openUrl(url: string): Promise<void> {
  await shellGlobal().openUrl(url);
}
