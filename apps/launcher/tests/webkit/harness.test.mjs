// The WebKitGTK harness itself: when the page's web process ends, the failure of the step under way
// and of every step after it says so and names the step it ended in.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

// The page's web processes: those of this harness's process group alone.
const webProcesses = () =>
  execFileSync('pgrep', ['-g', String(page.processGroup), '-x', 'WebKitWebProces'])
    .toString()
    .trim()
    .split('\n')
    .map(Number);

describe('the WebKitGTK harness', () => {
  it("names the end of the page's web process and the step it ended in", async () => {
    await page.open('?page=home');
    await page.waitFor(() => document.querySelector('.home .go'));
    // A script that is still running when the process is killed, as a crash ends it.
    const running = page.run(() => {
      window.__QV_STARTED__ = true;
      return new Promise((done) => setTimeout(done, 60000));
    });
    await page.waitFor(() => window.__QV_STARTED__);
    for (const pid of webProcesses()) process.kill(pid, 'SIGKILL');
    await assert.rejects(running, {
      message: /^the page's web process ended \(crash or hang\) during the script \(\) => \{$/,
    });
    await assert.rejects(page.click('.home .go'), {
      message:
        /^the page's web process ended \(crash or hang\) during the script .*, before a click on \.home \.go$/,
    });
  });
});
