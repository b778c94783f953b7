import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The sample backend (src/lib/mock.ts) serves the page outside the launcher only, and the
// launcher embeds the whole page folder: its module is written beside that folder, to
// `<outDir>-sample/` with the same inner path, instead of into it. The page imports it by that
// path, so a server that looks in both folders (tests/e2e/server.mjs) serves the page with its
// sample, and the launcher's page carries none of it.
function sampleBesideThePage(): Plugin {
  const held = new Map<string, string>();
  return {
    name: 'quorvan-sample-beside-the-page',
    apply: 'build',
    generateBundle(_options, bundle) {
      held.clear();
      for (const [fileName, output] of Object.entries(bundle)) {
        if (output.type !== 'chunk') continue;
        const holdsSample = output.moduleIds.some((id) => id.endsWith('/src/lib/mock.ts'));
        if (!holdsSample) continue;
        if (!output.isDynamicEntry || output.facadeModuleId?.endsWith('/src/lib/mock.ts') !== true)
          this.error(`the sample backend is bundled into ${fileName}, not loaded on its own`);
        held.set(fileName, output.code);
        delete bundle[fileName];
      }
      if (held.size === 0) this.error('the page no longer loads the sample backend on its own');
    },
    writeBundle(options) {
      const folder = `${options.dir}-sample`;
      rmSync(folder, { recursive: true, force: true });
      for (const [fileName, code] of held) {
        mkdirSync(dirname(join(folder, fileName)), { recursive: true });
        writeFileSync(join(folder, fileName), code);
      }
    },
  };
}

// A plain static build: index.html plus hashed files under /assets/, no inline scripts (the
// launcher's content security policy admits scripts from its own origin only), and the shell's
// interface modules as chunks of their own, loaded on first use.
export default defineConfig({
  base: '/',
  plugins: [svelte(), sampleBesideThePage()],
  // Tests that mount components need Svelte's browser build.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  build: {
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
    // The style sheet keeps the design tokens as written (a minifier rewrites 0.2s as .2s and
    // rgb() as hex); it is stored compressed anyway.
    cssMinify: false,
  },
  test: {
    include: ['tests/unit/**/*.test.ts', 'tests/backend/**/*.test.ts'],
    environment: 'node',
    // A bound, not a wait: tests that start the developer driver or import the whole store take
    // seconds on a loaded machine, and a passing test never waits for it.
    testTimeout: 30_000,
  },
});
