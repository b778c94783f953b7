import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../../src/lib/presets';

// The end-to-end tests' fake shells hold one settings record (tests/e2e/stored-settings.mjs, plain
// JavaScript for Node's test runner). It stands for what the backend stores on a first start:
// the page's defaults but for the room name, which is the backend's own.
const backendOnly: Record<string, unknown> = { 'online.roomName': 'Quorvan room' };

// Every leaf of a record by its dotted path; arrays are leaves.
function leaves(value: unknown, at = ''): Map<string, unknown> {
  const found = new Map<string, unknown>();
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    for (const [key, inner] of Object.entries(value))
      for (const [path, leaf] of leaves(inner, at ? `${at}.${key}` : key)) found.set(path, leaf);
  } else {
    found.set(at, value);
  }
  return found;
}

// The differences between the e2e record and the page's defaults, one line per setting.
function differences(record: unknown, defaults: unknown): string[] {
  const ours = leaves(record);
  const theirs = leaves(defaults);
  const problems: string[] = [];
  for (const [path, value] of theirs) {
    const want = path in backendOnly ? backendOnly[path] : value;
    if (!ours.has(path)) problems.push(`${path}: missing from the e2e settings record`);
    else if (JSON.stringify(ours.get(path)) !== JSON.stringify(want))
      problems.push(
        `${path}: ${JSON.stringify(ours.get(path))}, the defaults give ${JSON.stringify(want)}`,
      );
  }
  for (const path of ours.keys())
    if (!theirs.has(path))
      problems.push(`${path}: in the e2e settings record, not in the defaults`);
  return problems;
}

// A path held in a variable: the record is a JavaScript module of Node's test runner, which the
// type check does not read.
const recordModule = '../e2e/stored-settings.mjs';

describe("the end-to-end tests' settings record", () => {
  it("is the page's defaults with the backend's room name", async () => {
    const { storedSettings } = await import(/* @vite-ignore */ recordModule);
    expect(differences(storedSettings(), defaultSettings)).toEqual([]);
  });

  it('is reported setting by setting when it differs', () => {
    const record = structuredClone(defaultSettings) as unknown as Record<string, any>;
    record.online.roomName = 'Quorvan room';
    delete record.audio.muteInBackground;
    record.image.sharpness = 61;
    record.image.extra = true;
    expect(differences(record, defaultSettings)).toEqual([
      'image.sharpness: 61, the defaults give 60',
      'audio.muteInBackground: missing from the e2e settings record',
      'image.extra: in the e2e settings record, not in the defaults',
    ]);
  });
});
