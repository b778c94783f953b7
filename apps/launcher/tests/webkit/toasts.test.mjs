// A toast in WebKitGTK at the smallest window: it floats over the page, so the body and the tower
// keep their size and the tower still shows its Engine and Game lines, and a press on it reaches
// what lies beneath.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { toastLayout } from '../e2e/layout-probe.mjs';
import { startWebKit } from './webkit.mjs';

let page;
before(async () => {
  page = await startWebKit();
});
after(async () => page?.close());

const layout = () => page.run(toastLayout);

describe('toasts in WebKitGTK', () => {
  it('at 1024×640 a toast leaves the body and the tower as they were and takes no click', async () => {
    await page.open('?page=online&online=1', { width: 1024, height: 640 });
    await page.waitFor(() => document.querySelector('.room'), [], { message: 'the room list' });
    const before = await layout();
    assert.equal(before.towerScrolls, false);
    assert.ok(before.status.bottom <= before.tower.bottom, 'the Engine and Game lines are in view');

    await page.click('.host-action .primary');
    await page.waitFor(() => document.querySelector('.toast'), [], { message: 'the toast' });
    assert.deepEqual(await layout(), before);
    const hit = await page.run(() => {
      const toast = document.querySelector('.toast').getBoundingClientRect();
      const under = document.elementFromPoint(
        (toast.left + toast.right) / 2,
        (toast.top + toast.bottom) / 2,
      );
      return under === null ? 'nothing' : under.closest('.toasts') ? 'the toast' : 'the page';
    });
    assert.equal(hit, 'the page');
    assert.deepEqual(await page.errors(), []);
  });
});
