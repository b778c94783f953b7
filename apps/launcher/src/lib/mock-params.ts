// The sample mode's parameters from the page's address. Kept apart from the sample backend
// (./mock), which the bridge loads only outside the shell, because the page's own modules read
// them too.
import { SHELL_GLOBAL } from './shell/global';

export interface MockParams {
  page: string;
  engine: string | null;
  online: string | null;
  lang: string | null;
  step: string | null;
}

// Present only outside the shell and only when the query has `page` (any value, also empty).
export function readMockParams(search: string, insideShell: boolean): MockParams | null {
  if (insideShell) return null;
  const query = new URLSearchParams(search);
  const page = query.get('page');
  if (page === null) return null;
  return {
    page,
    engine: query.get('engine'),
    online: query.get('online'),
    lang: query.get('lang'),
    step: query.get('step'),
  };
}

const inBrowser = typeof window !== 'undefined';
export const mockParams: MockParams | null = inBrowser
  ? readMockParams(
      window.location.search,
      (window as unknown as Record<string, unknown>)[SHELL_GLOBAL] != null,
    )
  : null;
