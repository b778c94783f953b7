// The glyph font that gives the page the characters Archivo lacks: every such character the
// page's sources hold is in its range, and it stays small.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(__dirname, '../..');

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(svelte|ts|css)$/.test(name) ? [path] : [];
  });
}

// The characters from the CJK radicals on (CJK ideographs, kana, hangul, full-width forms): no
// Latin face has them, and most machines have no font for them either.
function farCharacters(): Set<number> {
  const found = new Set<number>();
  for (const path of [...sources(join(root, 'src')), join(root, 'index.html')]) {
    for (const char of readFileSync(path, 'utf8')) {
      const code = char.codePointAt(0) ?? 0;
      if (code >= 0x2e80) found.add(code);
    }
  }
  return found;
}

function glyphFace(): { range: Set<number>; file: string } {
  const css = readFileSync(join(root, 'src/styles/global.css'), 'utf8');
  const face = [...css.matchAll(/@font-face\s*{([^}]*)}/g)]
    .map((match) => match[1])
    .find((body) => body.includes('unicode-range'));
  if (!face) throw new Error('no @font-face with a unicode-range');
  const range = new Set<number>();
  for (const [, from, to] of face.matchAll(/U\+([0-9A-F]+)(?:-([0-9A-F]+))?/gi)) {
    for (let code = parseInt(from, 16); code <= parseInt(to ?? from, 16); code++) range.add(code);
  }
  const file = /url\('([^']+)'\)/.exec(face)?.[1] ?? '';
  return { range, file: join(root, 'src/styles', file) };
}

describe('glyph font', () => {
  it("covers every character of the page's sources that Latin faces lack, and no other", () => {
    const shown = [...farCharacters()].sort((a, b) => a - b);
    expect(shown.length).toBeGreaterThan(0);
    expect([...glyphFace().range].sort((a, b) => a - b)).toEqual(shown);
  });

  it('adds at most 20 KB to the page', () => {
    expect(statSync(glyphFace().file).size).toBeLessThanOrEqual(20 * 1024);
  });
});
