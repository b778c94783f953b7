import { describe, expect, it, vi } from 'vitest';
import type { GameFolderScan, StepEvent, SystemInfo } from '../../src/lib/types';
import {
  FindingRequests,
  FINDINGS,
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

// A promise that the test settles itself, as a slow disk answers whenever it does.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe('which answer of a finding is current', () => {
  // Reads `path` for request `id`, its answer held until the test settles it; what reached the
  // wizard is recorded in `seen`.
  function reader(requests: FindingRequests, seen: string[]) {
    const held = new Map<string, ReturnType<typeof deferred<string>>>();
    const read = (finding: 'game' | 'keys' | 'firmware') => (id: number, path: string) => {
      const answer = deferred<string>();
      held.set(path, answer);
      return requests.answer(finding, id, answer.promise, {
        take: (value) => seen.push(`${finding} took ${value}`),
        fail: (error) => seen.push(`${finding} failed ${String(error)}`),
      });
    };
    return { held, read };
  }

  it.each([
    ['answers', 'resolve'],
    ['fails', 'reject'],
  ] as const)(
    'takes only the latest pick, however late an earlier one %s; the step waits for that one alone',
    async (_, late) => {
      const requests = new FindingRequests();
      // The search found nothing: only the user's picks are read.
      requests.endSearch();
      const seen: string[] = [];
      const { held, read } = reader(requests, seen);
      const slow = read('keys')(requests.pick('keys', '/slow/prod.keys'), '/slow/prod.keys');
      expect([requests.reading('keys'), requests.looking('keys'), requests.busy(2)]).toEqual([
        true,
        false,
        true,
      ]);
      const quick = read('keys')(requests.pick('keys', '/quick/prod.keys'), '/quick/prod.keys');
      expect(requests.path('keys')).toBe('/quick/prod.keys');
      held.get('/quick/prod.keys')!.resolve('quick');
      await quick;
      expect([requests.reading('keys'), requests.busy(2)]).toEqual([false, false]);
      held.get('/slow/prod.keys')![late]('slow');
      await slow;
      expect(seen).toEqual(['keys took quick']);
      expect(requests.path('keys')).toBe('/quick/prod.keys');
    },
  );

  it("drops the search's answer and failure once the user has picked, and skips what was picked before its turn", async () => {
    const requests = new FindingRequests();
    const seen: string[] = [];
    const { held, read } = reader(requests, seen);
    expect(FINDINGS.map((finding) => requests.looking(finding))).toEqual([true, true, true]);
    // From the start, every step past Welcome waits for the search until it answers.
    expect([0, 1, 2, 3].map((step) => requests.busy(step))).toEqual([false, true, true, true]);
    const firmwarePick = read('firmware')(requests.pick('firmware', '/mine/fw'), '/mine/fw');
    const search = requests.searchInTurn(
      { gameFolders: ['/games/found'], keys: ['/found/prod.keys'], firmware: ['/found/fw.zip'] },
      () => ({ gameFolder: '/games/saved', prodKeys: '', firmware: '' }),
      { game: read('game'), keys: read('keys'), firmware: read('firmware') },
    );
    // The saved folder first; Welcome does not wait for it, the game's step does.
    expect([...held.keys()]).toEqual(['/mine/fw', '/games/saved']);
    expect([requests.looking('game'), requests.busy(0), requests.busy(1)]).toEqual([
      true,
      false,
      true,
    ]);
    held.get('/games/saved')!.resolve('saved game');
    await vi.waitFor(() => expect(held.has('/found/prod.keys')).toBe(true));
    const keysPick = read('keys')(requests.pick('keys', '/mine/prod.keys'), '/mine/prod.keys');
    expect(requests.looking('keys')).toBe(false);
    held.get('/found/prod.keys')!.reject('the disk went to sleep');
    held.get('/mine/prod.keys')!.resolve('my keys');
    held.get('/mine/fw')!.resolve('my firmware');
    await Promise.all([search, keysPick, firmwarePick]);
    expect(seen).toEqual([
      'game took saved game',
      'keys took my keys',
      'firmware took my firmware',
    ]);
    expect([...held.keys()]).not.toContain('/found/fw.zip');
  });

  it('ends the search on a finding it found nothing for, and on every one when it fails, but not on a pick', async () => {
    const requests = new FindingRequests();
    const seen: string[] = [];
    const { read } = reader(requests, seen);
    await requests.searchInTurn(
      { gameFolders: [], keys: [], firmware: [] },
      () => ({ gameFolder: '', prodKeys: '', firmware: '' }),
      { game: read('game'), keys: read('keys'), firmware: read('firmware') },
    );
    expect([requests.looking('game'), requests.path('game'), seen]).toEqual([false, undefined, []]);

    const failed = new FindingRequests();
    failed.pick('keys', '/mine/prod.keys');
    failed.endSearch();
    expect([failed.looking('game'), failed.looking('firmware'), failed.reading('keys')]).toEqual([
      false,
      false,
      true,
    ]);
  });
});
