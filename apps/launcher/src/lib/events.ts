// The backend's events as the page knows them: a module of its own, so that the bridge and the
// sample backend, which the bridge loads on demand, both name them without importing each other.
import type { EventName } from './types';

// The backend's events by name; their payloads are `EventPayloads` in ./types. Every other module
// names an event through this table, so renaming one here or there fails the type check wherever
// the old name is used.
export const EVENTS = {
  prepareStep: 'prepare://step',
  prepareDone: 'prepare://done',
  componentDone: 'component://done',
  engineEvent: 'engine://event',
  engineLog: 'engine://log',
  engineExit: 'engine://exit',
  onlineClosed: 'online://closed',
} as const satisfies Record<string, EventName>;
