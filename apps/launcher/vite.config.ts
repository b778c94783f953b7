import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// A plain static build: index.html plus hashed files under /assets/, no inline scripts (the
// launcher's content security policy admits scripts from its own origin only), and the shell's
// interface modules as chunks of their own, loaded on first use.
export default defineConfig({
  base: '/',
  plugins: [svelte()],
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
