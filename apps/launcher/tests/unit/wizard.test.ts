import { describe, expect, it } from 'vitest';
import type { GameFolderScan, StepEvent, SystemInfo } from '../../src/lib/types';
import {
  autoTarget,
  dlssCardShown,
  mayGoOn,
  neighbourCard,
  revisionHex,
  sizeGb,
  startStep,
  stepStateText,
  upsertStep,
  vramGb,
} from '../../src/lib/wizard';

describe('setup wizard', () => {
  it.each([
    [null, 0],
    ['3', 3],
    ['7', 3],
    ['2', 2],
    ['abc', 0],
    ['', 0],
    ['-2', 0],
    ['1.5', 1],
  ])('opens on step %j as %d', (param, step) => {
    expect(startStep(param)).toBe(step);
  });

  it('goes on from the game step only with a base and an update, from the keys step only with both reports ok', () => {
    const pkg = {} as NonNullable<GameFolderScan['base']>;
    const scan = (base: boolean, update: boolean) =>
      ({ base: base ? pkg : null, update: update ? pkg : null }) as GameFolderScan;
    const ok = (value: boolean) => ({ ok: value }) as never;
    expect(mayGoOn(0, { scan: null, keys: null, firmware: null })).toBe(true);
    expect(mayGoOn(1, { scan: scan(true, false), keys: null, firmware: null })).toBe(false);
    expect(mayGoOn(1, { scan: scan(true, true), keys: null, firmware: null })).toBe(true);
    expect(mayGoOn(2, { scan: null, keys: ok(true), firmware: null })).toBe(false);
    expect(mayGoOn(2, { scan: null, keys: ok(false), firmware: ok(true) })).toBe(false);
    expect(mayGoOn(2, { scan: null, keys: ok(true), firmware: ok(true) })).toBe(true);
    expect(mayGoOn(3, { scan: null, keys: null, firmware: null })).toBe(true);
  });

  it('inspects the saved path first, else the best candidate', () => {
    expect(autoTarget('/saved', ['/found'])).toBe('/saved');
    expect(autoTarget('', ['/found', '/other'])).toBe('/found');
    expect(autoTarget('', [])).toBeNull();
  });

  it('words sizes, key revisions and memory', () => {
    expect(sizeGb(4907846869, 'en')).toBe('4.57 GB');
    expect(sizeGb(4907846869, 'it')).toBe('4,57 GB');
    expect(sizeGb(0, 'en')).toBe('0.00 GB');
    expect([20, 3, 0, 255, null].map(revisionHex)).toEqual(['14', '03', '00', 'ff', '–']);
    expect([16303, 8192, 0, null].map(vramGb)).toEqual([16, 8, null, null]);
  });

  it.each([
    ['done', 1, { key: 'Done' }],
    ['running', null, { key: 'Running' }],
    ['running', 0.333, { percent: '33%' }],
    ['running', 0, { percent: '0%' }],
    ['skipped', null, { key: 'Not needed' }],
    ['error', null, { key: 'Error' }],
    ['pending', null, { key: 'Waiting' }],
  ])('states %s at %j', (state, progress, text) => {
    expect(
      stepStateText({ id: 'a', label: 'A', state, detail: null, progress } as StepEvent),
    ).toEqual(text);
  });

  it('replaces a step by its id and appends a new one, keeping the first order', () => {
    const step = (id: string, state: StepEvent['state']) => ({
      id,
      label: id,
      state,
      detail: null,
      progress: null,
    });
    let list = upsertStep([], step('keys', 'pending'));
    list = upsertStep(list, step('firmware', 'pending'));
    list = upsertStep(list, step('keys', 'done'));
    list = upsertStep(list, step('online-engine', 'running'));
    expect(list.map((s) => `${s.id}:${s.state}`)).toEqual([
      'keys:done',
      'firmware:pending',
      'online-engine:running',
    ]);
  });

  it('moves between engine cards past disabled ones, without wrapping', () => {
    const none = () => false;
    const nativeOff = (v: string) => v === 'native';
    expect(neighbourCard('compat', -1, none)).toBe('native');
    expect(neighbourCard('compat', -1, nativeOff)).toBeNull();
    expect(neighbourCard('online', 1, none)).toBeNull();
    expect(neighbourCard('native', 1, none)).toBe('compat');
    expect(neighbourCard('online', -1, (v) => v === 'compat')).toBe('native');
  });

  it('offers the DLSS card only for Native on an NVIDIA card where it can be built', () => {
    const nvidia = {
      gpus: [
        { name: 'Intel Arc', vendor: 'intel' },
        { name: 'RTX 4070', vendor: 'nvidia' },
      ],
    } as SystemInfo;
    const amd = { gpus: [{ name: 'RX 7900', vendor: 'amd' }] } as SystemInfo;
    const buildable = { dlssBuildable: true } as never;
    expect(dlssCardShown('native', nvidia, buildable)).toBe(true);
    expect(dlssCardShown('compat', nvidia, buildable)).toBe(false);
    expect(dlssCardShown('native', amd, buildable)).toBe(false);
    expect(dlssCardShown('native', nvidia, { dlssBuildable: false } as never)).toBe(false);
    expect(dlssCardShown('native', nvidia, null)).toBe(false);
  });
});
