import { graphicsRows } from './graphics';
import { onlineRows } from './online';
import { optionRows } from './options';
import { pagesRows } from './pages';
import { playRows } from './play';
import { shellRows } from './shell';
import { storeRows } from './store';
import { systemRows } from './system';
import { wizardRows } from './wizard';

// The groups, one per screen, in the order of the union: a later row replaces an earlier one with
// the same key (duplicates carry the same text, so the order changes nothing).
export const dictionaryGroups = [
  shellRows,
  graphicsRows,
  playRows,
  optionRows,
  onlineRows,
  pagesRows,
  wizardRows,
  storeRows,
  systemRows,
] as const;

export const italianDictionary: ReadonlyMap<string, string> = new Map(dictionaryGroups.flat());
