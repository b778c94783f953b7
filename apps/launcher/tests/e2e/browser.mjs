// Debian's Chromium, headless, driven by playwright-core; no browser download, no network.
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const distFolder = resolve(process.env.QV_PAGE_DIST ?? join(here, '../../dist'));

// Debian's Chromium, headless, without the background connections that a closed network refuses.
// With `scrollbars`, scrolling areas show their scrollbars and give them room, as in the launcher's
// window (headless Chromium hides them otherwise).
export function launchChromium({ scrollbars = false } = {}) {
  return chromium.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    ignoreDefaultArgs: scrollbars ? ['--hide-scrollbars'] : [],
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-dev-shm-usage',
    ],
  });
}

export async function openBrowser(options) {
  if (!existsSync(join(distFolder, 'index.html'))) {
    throw new Error(`no built page in ${distFolder}: run npm run build first`);
  }
  const server = await startServer(distFolder);
  const browser = await launchChromium(options);
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// A page at 1280×800 (or `viewport`) that records every console message about the content
// security policy and every violation report.
export async function newPage(env, { initScript, viewport } = {}) {
  viewport ??= { width: 1280, height: 800 };
  const context = await env.browser.newContext({ viewport });
  const page = await context.newPage();
  const violations = [];
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) violations.push(message.text());
  });
  page.on('pageerror', (error) => violations.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`Content Security Policy violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (initScript) await page.addInitScript(initScript.fn, initScript.arg);
  return { page, violations, close: () => context.close() };
}

// Opens `query` on the test server in a new page, runs `body` with it, then checks that the
// content security policy reported nothing, and closes the page.
export async function withPage(env, query, body, options) {
  const tab = await newPage(env, options);
  try {
    await tab.page.goto(`${env.server.url}/${query}`);
    await body(tab.page);
    assert.deepEqual(tab.violations, []);
  } finally {
    await tab.close();
  }
}
