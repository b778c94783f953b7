// Converts the Archivo variable faces of @fontsource-variable/archivo (WOFF2, latin subset, with
// both the weight and the width axis) into the TrueType files the page serves and the launcher
// hands to the engine as its overlay font. Runs before every build; a file whose content is
// already right is left untouched, so nothing downstream rebuilds. Needs woff2_decompress
// (Debian package woff2).
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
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

// Writes `bytes` to `path` through a temporary file, unless the file already holds them.
function update(path, bytes) {
  if (existsSync(path) && readFileSync(path).equals(bytes)) return;
  const part = `${path}.${process.pid}.part`;
  writeFileSync(part, bytes);
  renameSync(part, path);
}

mkdirSync(target, { recursive: true });
for (const [woff2, ttf] of faces) {
  const from = join(source, 'files', woff2);
  // woff2_decompress writes beside its input, so it works on a copy in a folder of its own.
  const work = mkdtempSync(join(tmpdir(), 'qv-font-'));
  try {
    const copy = join(work, woff2);
    copyFileSync(from, copy);
    execFileSync('woff2_decompress', [copy], { stdio: ['ignore', 'ignore', 'inherit'] });
    update(join(target, ttf), readFileSync(copy.replace(/\.woff2$/, '.ttf')));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
update(join(target, 'OFL.txt'), readFileSync(join(source, 'LICENSE')));
