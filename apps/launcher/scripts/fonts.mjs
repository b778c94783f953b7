// Converts the Archivo variable faces of @fontsource-variable/archivo (WOFF2, latin subset, with
// both the weight and the width axis) into the TrueType files the page serves and the launcher
// hands to the engine as its overlay font. Runs before every build; skips files already newer
// than their source. Needs woff2_decompress (Debian package woff2).
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, renameSync, rmSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const source = join(root, 'node_modules/@fontsource-variable/archivo');
const target = join(root, 'src/assets/fonts');
const faces = [
  ['archivo-latin-wdth-normal.woff2', 'Archivo-Variable.ttf'],
  ['archivo-latin-wdth-italic.woff2', 'Archivo-Italic-Variable.ttf'],
];

const newer = (a, b) => existsSync(a) && statSync(a).mtimeMs >= statSync(b).mtimeMs;

mkdirSync(target, { recursive: true });
for (const [woff2, ttf] of faces) {
  const from = join(source, 'files', woff2);
  const to = join(target, ttf);
  if (newer(to, from)) continue;
  // woff2_decompress writes beside its input, so it works on a copy in a folder of its own and
  // the result replaces the old file in one rename.
  const work = mkdtempSync(join(tmpdir(), 'qv-font-'));
  try {
    const copy = join(work, woff2);
    copyFileSync(from, copy);
    execFileSync('woff2_decompress', [copy], { stdio: ['ignore', 'ignore', 'inherit'] });
    copyFileSync(copy.replace(/\.woff2$/, '.ttf'), `${to}.${process.pid}.part`);
    renameSync(`${to}.${process.pid}.part`, to);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
copyFileSync(join(source, 'LICENSE'), join(target, 'OFL.txt'));
