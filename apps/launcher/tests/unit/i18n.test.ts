import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { dictionaryGroups, italianDictionary } from '../../src/lib/dictionary';
import { graphicsRows } from '../../src/lib/dictionary/graphics';
import { onlineRows } from '../../src/lib/dictionary/online';
import { optionRows } from '../../src/lib/dictionary/options';
import { pagesRows } from '../../src/lib/dictionary/pages';
import { playRows } from '../../src/lib/dictionary/play';
import { shellRows } from '../../src/lib/dictionary/shell';
import { storeRows } from '../../src/lib/dictionary/store';
import { systemRows } from '../../src/lib/dictionary/system';
import { wizardRows } from '../../src/lib/dictionary/wizard';
import {
  currentLanguage,
  resolveLanguage,
  setLanguage,
  translate,
} from '../../src/lib/i18n.svelte';

afterEach(() => setLanguage('en'));

describe('translate', () => {
  it.each([
    // key, params, English, Italian
    ['framegen|Off', undefined, 'Off', 'Spenta'],
    ['vsync|Off', undefined, 'Off', 'Disattivata'],
    ['aa|None', undefined, 'None', 'Nessuno'],
    ['Off', undefined, 'Off', 'Spento'],
    ['1x', undefined, '1x', '1x'],
    ['ctx|Some text', undefined, 'Some text', 'Some text'],
    ['a|b|c', undefined, 'b|c', 'b|c'],
    ['Cost: {level} of 3', { level: 2 }, 'Cost: 2 of 3', 'Costo: 2 su 3'],
    ['{engine} engine', { engine: 'Native' }, 'Native engine', 'Motore Native'],
    [
      'Built-in interpolator {n}x',
      { n: 0.5 },
      'Built-in interpolator 0.5x',
      'Interpolatore integrato 0.5x',
    ],
    [
      'Could not start: {error}',
      undefined,
      'Could not start: {error}',
      'Avvio non riuscito: {error}',
    ],
    [
      'Could not start: {error}',
      { other: 1 },
      'Could not start: {error}',
      'Avvio non riuscito: {error}',
    ],
    [
      '{w}×{h} at {hz} Hz',
      { w: 2560, h: 1440, hz: 240 },
      '2560×1440 at 240 Hz',
      '2560×1440 a 240 Hz',
    ],
  ])('%s', (key, params, english, italian) => {
    expect(translate(key, params)).toBe(english);
    setLanguage('it');
    expect(translate(key, params)).toBe(italian);
  });

  it('fills params in insertion order without rescanning a value for its own name', () => {
    expect(translate('{a} and {b}', { a: '{a}{b}', b: 'B' })).toBe('{a}B and B');
    expect(translate('Could not start: {error}', { error: '$& {error}' })).toBe(
      'Could not start: $& {error}',
    );
  });

  it('starts in English; a language other than Italian shows English', () => {
    expect(currentLanguage()).toBe('en');
    setLanguage('it');
    expect(currentLanguage()).toBe('it');
    setLanguage('de');
    expect(translate('Play')).toBe('Play');
  });
});

describe('resolveLanguage', () => {
  it.each([
    ['en', { language: 'it', country: 'IT' }, 'en'],
    ['it', null, 'it'],
    ['auto', { language: 'en', country: 'VA' }, 'it'],
    ['auto', { language: 'en', country: 'SM' }, 'it'],
    ['auto', { language: 'it', country: 'CH' }, 'it'],
    ['auto', { language: 'fr', country: 'CH' }, 'en'],
    ['auto', { language: 'IT', country: 'it' }, 'en'],
    ['auto', null, 'en'],
    ['auto', {}, 'en'],
    ['de', { language: 'it' }, 'it'],
  ] as const)('%s with %j gives %s', (choice, locale, expected) => {
    expect(resolveLanguage(choice, locale)).toBe(expected);
  });
});

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('Italian dictionary', () => {
  it('holds 391 keys from 434 rows in nine groups, a repeated key always with one text', () => {
    // Each group by the name of its file, with the rows it holds, in the order of the union.
    const groups = [
      ['shell', shellRows, 19],
      ['graphics', graphicsRows, 80],
      ['play', playRows, 40],
      ['options', optionRows, 25],
      ['online', onlineRows, 58],
      ['pages', pagesRows, 34],
      ['wizard', wizardRows, 98],
      ['store', storeRows, 21],
      ['system', systemRows, 59],
    ] as const;
    const problems: string[] = [];
    groups.forEach(([name, rows, count], at) => {
      if (dictionaryGroups[at] !== rows) problems.push(`${name}: not group ${at + 1} of the union`);
      if (rows.length !== count) problems.push(`${name}: ${rows.length} rows, expected ${count}`);
    });
    if (dictionaryGroups.length !== groups.length)
      problems.push(`the union has ${dictionaryGroups.length} groups, expected ${groups.length}`);
    expect(problems).toEqual([]);
    expect(italianDictionary.size).toBe(391);
    const seen = new Map<string, string>();
    for (const group of dictionaryGroups) {
      const inGroup = new Set<string>();
      for (const [key, text] of group) {
        expect(inGroup.has(key), `twice in one group: ${key}`).toBe(false);
        inGroup.add(key);
        if (seen.has(key)) expect(text, key).toBe(seen.get(key));
        seen.set(key, text);
      }
    }
  });

  it('gives every Italian text exactly the placeholders of its key', () => {
    for (const [key, text] of italianDictionary) {
      expect(placeholders(text), key).toEqual(placeholders(key));
      expect(text.trim(), key).not.toBe('');
    }
  });

  it('has the fixed texts', () => {
    const fixed: Record<string, string> = {
      On: 'Attivo',
      recommended: 'consigliato',
      '{height}p, scene at {scale}%': '{height}p, scena al {scale}%',
      'Update {version}': 'Aggiornamento {version}',
      'P{n}': 'G{n}',
      '{n} buttons': '{n} tasti',
      '{cpu}, {n} threads': '{cpu}, {n} thread',
      'Screen {n}': 'Schermo {n}',
      'Automatic ({name})': 'Automatica ({name})',
      Automatic: 'Automatica',
      Interface: 'Interfaccia',
      '0.5x': '0,5x',
      '0.75x': '0,75x',
      '1.25x': '1,25x',
      '1.5x': '1,5x',
      Play: 'Gioca',
      Racing: 'In gara',
      'Ready…': 'Pronti…',
      Mods: 'Mod',
      Custom: 'Personalizzato',
      'Button legend': 'Comandi',
      'Version {version} only': 'Solo versione {version}',
      'Downloading…': 'Download…',
      'Refreshing…': 'Aggiorno…',
      'Open to all': 'Aperta',
      Join: 'Entra',
      'Pick a driver name first (4 to 20 characters).':
        'Scegli prima un nome da pilota (4–20 caratteri).',
      'Room open. Start the game and choose Wireless Play.':
        'Stanza aperta. Avvia il gioco e scegli Wireless locale.',
      'Rooms use the Emulator engine: joining one selects it for you.':
        'Le stanze usano il motore Emulatore: entrando in una stanza Quorvan lo seleziona per te.',
    };
    for (const [key, text] of Object.entries(fixed))
      expect(italianDictionary.get(key), key).toBe(text);
    // Exactly ten rows keep the English text.
    expect(
      [...italianDictionary]
        .filter(([key, text]) => key === text)
        .map(([key]) => key)
        .sort(),
    ).toEqual([
      'Anti-aliasing',
      'Audio',
      'Firmware',
      'Frame generation',
      'Launcher',
      'Online',
      'Password',
      'Preset',
      'Upscaling',
      'Volume',
    ]);
  });

  it('holds every literal key that the page passes to translate', () => {
    const root = fileURLToPath(new URL('../../src', import.meta.url));
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.(ts|svelte)$/.test(name) && !path.includes('dictionary')) files.push(path);
      }
    };
    walk(root);
    const keys = new Set<string>();
    for (const file of files) {
      for (const m of readFileSync(file, 'utf8').matchAll(/translate\(\s*'((?:[^'\\]|\\.)*)'/g)) {
        keys.add(m[1].replace(/\\'/g, "'"));
      }
    }
    expect(keys.size).toBeGreaterThan(5);
    expect([...keys].filter((k) => !italianDictionary.has(k))).toEqual([]);
  });
});
