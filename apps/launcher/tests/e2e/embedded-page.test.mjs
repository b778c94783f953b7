// The built page as the launcher embeds it: the launcher takes the whole page folder, and none of
// the sample backend may be in it (the sample serves the page outside the launcher only). The
// sample's module lies beside the folder, where the page's own script finds it by name.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, it } from 'node:test';
import { distFolder } from './browser.mjs';

// Texts that only the sample backend holds: its mods, its rooms, its machine.
const sampleTexts = ['Kart HD textures', 'Thursday Grand Prix', 'Intel Core Ultra 7 265K'];

function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

const holding = (files, text) =>
  files
    .filter((file) => readFileSync(file).includes(text))
    .map((file) => relative(distFolder, file));

describe('the page the launcher embeds', () => {
  it('holds none of the sample backend', () => {
    assert.ok(existsSync(join(distFolder, 'index.html')), `no built page in ${distFolder}`);
    const files = filesUnder(distFolder);
    for (const text of sampleTexts) assert.deepEqual(holding(files, text), [], text);
  });

  it('loads the sample, which lies beside it, by the name it has there', () => {
    const sampleFolder = `${distFolder}-sample`;
    assert.ok(existsSync(sampleFolder), `the page build wrote no ${sampleFolder}`);
    const sampleFiles = filesUnder(sampleFolder);
    for (const text of sampleTexts) assert.equal(holding(sampleFiles, text).length, 1, text);
    const scripts = filesUnder(join(distFolder, 'assets')).filter((file) => file.endsWith('.js'));
    for (const file of sampleFiles) {
      const name = relative(join(sampleFolder, 'assets'), file);
      assert.equal(holding(scripts, `./${name}`).length, 1, `the page's import of ${name}`);
    }
  });
});
