import { describe, expect, it } from 'vitest';
import {
  dlssCard,
  engineLogText,
  installedToast,
  nativeCard,
  onlineCard,
} from '../../src/lib/components';
import { modLine, modSize, pathEnd, pathPieces } from '../../src/lib/mods';
import { joinable, nameValid, versionMismatch, visibleRooms } from '../../src/lib/online';
import { padRowName, readPads } from '../../src/lib/pads';
import type { ComponentsStatus, LobbyRoom, SystemInfo } from '../../src/lib/types';

const room = (id: string, gameVersion: string | null, players = 2, maxPlayers = 8): LobbyRoom => ({
  id,
  name: id,
  description: '',
  owner: 'o',
  address: '192.0.2.1',
  port: 24872,
  players,
  maxPlayers,
  hasPassword: false,
  game: 'g',
  gameVersion,
});

describe('rooms', () => {
  it.each<[string, boolean]>([
    ['abc', false],
    ['abcd', true],
    ['Alex_64', true],
    ['a.b-c d_e', true],
    ['x'.repeat(20), true],
    ['x'.repeat(21), false],
    ['Pilotà', false],
    ['abc\n', false],
    ['', false],
  ])('driver name %j valid: %s', (name, valid) => {
    expect(nameValid(name)).toBe(valid);
  });

  it('filters by version, keeping unknown versions, and joins only rooms with seats and the same version', () => {
    const rooms = [
      room('a', '4.0.1'),
      room('b', null),
      room('c', '3.0.4'),
      room('d', '4.0.1', 8, 8),
    ];
    expect(visibleRooms(rooms, true).map((r) => r.id)).toEqual(['a', 'b', 'd']);
    expect(visibleRooms(rooms, false).map((r) => r.id)).toEqual(['a', 'b', 'c', 'd']);
    expect(rooms.map(versionMismatch)).toEqual([false, false, true, false]);
    expect(rooms.map(joinable)).toEqual([true, true, false, false]);
  });
});

describe('mods', () => {
  it.each<[number, string]>([
    [812_000_000, '812 MB'],
    [400_000, '1 MB'],
    [0, '1 MB'],
    [1_500_000, '2 MB'],
    [999_999_999, '1000 MB'],
    [1_000_000_000, '1.0 GB'],
    [2_400_000_000, '2.4 GB'],
  ])('%d bytes show as %s', (bytes, shown) => {
    expect(modSize(bytes)).toBe(shown);
  });

  it('puts the kinds before the size', () => {
    expect(modLine(['romfs', 'exefs'], 812_000_000)).toBe('romfs, exefs, 812 MB');
    expect(modLine([], 5_000_000)).toBe('5 MB');
  });

  it.each<[string, string, string]>([
    ['/data/compat/load/0100152000022000', '/data/compat/load', '/0100152000022000'],
    ['C:\\Users\\P\\load\\0100152000022000', 'C:\\Users\\P\\load', '\\0100152000022000'],
    ['/data/load/0100152000022000/', '/data/load', '/0100152000022000/'],
    ['/data', '', '/data'],
    ['folder', '', 'folder'],
    ['/', '', '/'],
    ['', '', ''],
  ])('splits the folder %j before the separator of its last part', (path, head, tail) => {
    expect(pathEnd(path)).toEqual({ head, tail });
  });

  it.each<[string, string[]]>([
    ['/home/a b/.local/share/quorvan', ['/', 'home/', 'a b/', '.local/', 'share/', 'quorvan']],
    ['C:\\Users\\P\\data\\', ['C:\\', 'Users\\', 'P\\', 'data\\']],
    ['mixed\\and/both', ['mixed\\', 'and/', 'both']],
    ['folder', ['folder']],
    ['', []],
  ])('cuts the path %j after each separator', (path, pieces) => {
    expect(pathPieces(path)).toEqual(pieces);
    expect(pathPieces(path).join('')).toBe(path);
  });
});

describe('controllers', () => {
  it('keeps connected pads with their slot, removes bracketed parts without cutting', () => {
    const pad = (index: number, id: string, buttons: number, connected = true) =>
      ({ index, id, connected, buttons: new Array(buttons) }) as unknown as Gamepad;
    const long = 'A very long controller name that goes well past forty-two characters';
    const pads = readPads({
      getGamepads: () => [
        pad(0, `${long} (Vendor: 1)`, 16),
        null,
        pad(2, 'Wireless Controller (STANDARD GAMEPAD Vendor: 054c Product: 0ce6)', 18),
        pad(3, 'Gone', 10, false),
      ],
    });
    expect(pads.map((p) => [p.index, padRowName(p.id), p.buttons])).toEqual([
      [0, long, 16],
      [2, 'Wireless Controller', 18],
    ]);
    expect(padRowName('(STANDARD GAMEPAD)')).toBe('');
    expect(padRowName(' Pad (a) two (b) ')).toBe('Pad  two');
    expect(readPads({})).toEqual([]);
    expect(readPads(undefined)).toEqual([]);
  });
});

describe('component cards', () => {
  const status = (over: Partial<ComponentsStatus> = {}): ComponentsStatus => ({
    nativeVersion: '0.2.4',
    nativeEngine: null,
    nativeDownloadMb: 213,
    nativeDownloadable: true,
    dlssInstalled: false,
    dlssVersion: '310',
    dlssDownloadMb: 73,
    dlssLicenseUrl: 'https://x',
    dlssBuildable: true,
    onlineVersion: '1.1',
    onlineEngine: null,
    onlineDownloadMb: 42,
    corvalisSignedIn: false,
    ...over,
  });
  const pc = (vendor: string | null) =>
    ({
      gpus: vendor ? [{ name: 'card', vendor, vramMb: 8000, driver: null }] : [],
    }) as unknown as SystemInfo;

  it.each<[string, ComponentsStatus | null, SystemInfo | null, string, string, string]>([
    ['no status known', null, pc('nvidia'), 'download', 'download', 'download'],
    ['nothing installed', status(), pc('nvidia'), 'download', 'download', 'download'],
    [
      'installed and linked',
      status({
        nativeEngine: '/n',
        dlssInstalled: true,
        onlineEngine: '/o',
        corvalisSignedIn: true,
      }),
      pc('amd'),
      'installed',
      'ready',
      'linked',
    ],
    [
      'online installed, no account',
      status({ onlineEngine: '/o' }),
      pc('nvidia'),
      'download',
      'download',
      'installed',
    ],
    [
      'by hand, NVIDIA card',
      status({ nativeDownloadable: false, dlssBuildable: false }),
      pc('nvidia'),
      'by-hand',
      'unavailable',
      'download',
    ],
    [
      'by hand, no NVIDIA card',
      status({ nativeDownloadable: false, dlssBuildable: false }),
      pc('amd'),
      'by-hand',
      'needs-rtx',
      'download',
    ],
    [
      'no NVIDIA card outweighs a possible build',
      status(),
      pc('intel'),
      'download',
      'needs-rtx',
      'download',
    ],
    ['no facts', status(), null, 'download', 'needs-rtx', 'download'],
  ])('%s', (_, s, system, native, dlss, online) => {
    expect([nativeCard(s), dlssCard(s, system), onlineCard(s)]).toEqual([native, dlss, online]);
  });

  it('names each installed component and shows the last 120 engine lines', () => {
    expect(['native', 'dlss', 'online', 'other'].map(installedToast)).toEqual([
      'Native engine installed',
      'NVIDIA DLSS ready',
      'Ryujinx Corvalis is ready',
      'Installed',
    ]);
    const lines = Array.from({ length: 130 }, (_, i) => `line ${i}`);
    const shown = engineLogText(lines).split('\n');
    expect(shown).toHaveLength(120);
    expect(shown[0]).toBe('line 10');
    expect(engineLogText([])).toBe('');
  });
});
