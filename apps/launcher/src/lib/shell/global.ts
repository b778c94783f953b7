// The object that the desktop shell injects into every page it shows, before the page's scripts.
export interface ShellGlobal {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  pickPath(options: Record<string, unknown>): Promise<unknown>;
  openUrl(url: string): Promise<unknown>;
  window: {
    minimize(): Promise<unknown>;
    toggleMaximize(): Promise<unknown>;
    close(): Promise<unknown>;
  };
}

export const SHELL_GLOBAL = '__QUORVAN__';

export function shellGlobal(): ShellGlobal {
  return (window as unknown as Record<string, ShellGlobal>)[SHELL_GLOBAL];
}
