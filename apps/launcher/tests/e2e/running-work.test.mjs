// A page loaded while the backend prepares or installs, or after that work ended unseen (the window
// loads its page again when its web process has ended), in Chromium against a fake shell that
// holds the answer to running_work and sends events before and after it: the orderings the real
// window cannot choose.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openBrowser } from './browser.mjs';
import { openWithShell, storedSettings } from './fake-shell.mjs';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => env?.close());

const step = (id, state, progress = null, detail = null) => ({
  id,
  label: `${id} step`,
  state,
  detail,
  progress,
});
const idle = { engine: false, preparation: null, installation: null };
const components = {
  nativeVersion: '0.2.4',
  nativeEngine: null,
  nativeDownloadMb: 0,
  nativeDownloadable: false,
  dlssInstalled: false,
  dlssVersion: '310.9.16',
  dlssDownloadMb: 73,
  dlssLicenseUrl: 'https://example.invalid/licence',
  dlssBuildable: false,
  onlineVersion: '1.10.6',
  onlineEngine: null,
  onlineDownloadMb: 40,
  corvalisSignedIn: false,
};

// Opens the page with running_work held; once the page has asked, sends `early` (the events that
// reach it before the answer), then lets the answer go.
async function openHeld(settings, answer, early, answers = {}) {
  const tab = await openWithShell(env, {
    settings,
    answers: {
      save_settings: null,
      find_candidates: { gameFolders: [], keys: [], firmware: [] },
      running_work: answer,
      ...answers,
    },
    hold: ['running_work'],
  });
  await tab.page.waitForFunction(() =>
    window.__QV_CALLS__.some((call) => call.command === 'running_work'),
  );
  // Nothing shows before the answer: the page cannot yet tell where it opens.
  assert.equal(await tab.page.locator('.wizard, .tower').count(), 0);
  for (const [name, payload] of early) await tab.emit(name, payload);
  await tab.release('running_work');
  return tab;
}

// The numbers of ended work that the page had the backend forget, as it sent them.
const forgotten = async (tab) => (await tab.calls('forget_ended_work')).map((call) => call.args);

// Each step of the wizard's list as "label: state text".
const wizardSteps = (page) =>
  page
    .locator('.wizard .steps .step')
    .evaluateAll((items) =>
      items.map(
        (li) =>
          `${li.querySelector('.label').textContent}: ${li.querySelector('.state').textContent}`,
      ),
    );

async function closing(tab, body) {
  try {
    await body(tab.page);
    assert.deepEqual(tab.violations, []);
  } finally {
    await tab.close();
  }
}

describe('a page loaded during a preparation', () => {
  it('opens the wizard on its last step with the steps so far, then the rest as they come, and finishes', async () => {
    const tab = await openHeld(
      storedSettings({ setupDone: false }),
      {
        ...idle,
        preparation: {
          engine: 'compat',
          number: 2,
          steps: [
            step('keys', 'done', 1),
            step('firmware', 'running', 0.5),
            step('base', 'pending'),
          ],
          result: null,
        },
      },
      // One event older than the snapshot, one newer, one of a step it does not have yet.
      [
        ['prepare://step', step('firmware', 'running', 0.25)],
        ['prepare://step', step('base', 'running', 0.1)],
        ['prepare://step', step('update', 'pending')],
      ],
    );
    await closing(tab, async (page) => {
      await page.locator('.wizard').waitFor();
      assert.equal(await page.locator('.wizard .panel h1').textContent(), 'Preparation');
      assert.equal(await page.locator('.rail li.current .name').textContent(), 'Preparation');
      assert.deepEqual(await wizardSteps(page), [
        'keys step: Done',
        'firmware step: 50%',
        'base step: 10%',
        'update step: Waiting',
      ]);
      assert.equal(await page.locator('.actions button').count(), 0);
      // After the answer every event is newer: a smaller figure is the next package's.
      await tab.emit('prepare://step', step('firmware', 'done', 1));
      await tab.emit('prepare://step', step('base', 'running', 0.05));
      assert.deepEqual((await wizardSteps(page)).slice(1, 3), [
        'firmware step: Done',
        'base step: 5%',
      ]);
      await tab.emit('prepare://done', { ok: true });
      await page.locator('.wizard .panel h1', { hasText: 'All set' }).waitFor();
      // Its result leads on as ever: the main button has the focus and finishes the setup.
      const finish = page.locator('.actions .main');
      await page.waitForFunction(
        () => document.activeElement?.textContent?.trim() === 'Go to the start line',
      );
      await finish.press('Enter');
      await page.locator('.tower').waitFor();
      // The end is forgotten once the finished setup is saved, not before.
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'forget_ended_work'),
      );
      const order = await page.evaluate(() =>
        window.__QV_CALLS__.map((c) =>
          c.command === 'save_settings' ? `save:${c.args.settings.setupDone}` : c.command,
        ),
      );
      assert.ok(order.indexOf('save:true') < order.indexOf('forget_ended_work'), String(order));
      assert.deepEqual(await forgotten(tab), [{ number: 2 }]);
      assert.equal((await tab.calls('prepare')).length, 0, 'the new page started nothing');
    });
  });

  it('shows the end that came before the answer, and Try again after a failure', async () => {
    const tab = await openHeld(
      storedSettings({ setupDone: false }),
      {
        ...idle,
        preparation: {
          engine: 'compat',
          number: 1,
          steps: [step('base', 'running', 0.3)],
          result: null,
        },
      },
      [
        ['prepare://step', step('base', 'error', null, 'Cancelled')],
        ['prepare://done', { ok: false, message: 'Cancelled' }],
      ],
    );
    await closing(tab, async (page) => {
      await page.locator('.wizard .result').waitFor();
      assert.equal(await page.locator('.wizard .result').textContent(), 'Cancelled');
      assert.deepEqual(await wizardSteps(page), ['base step: Error']);
      assert.equal(await page.locator('.wizard .buttons button').textContent(), 'Try again');
    });
  });

  // The page that followed the preparation went before the user had gone on from its result: the
  // new page shows that result as the gone one did, and lets the backend forget it once the user
  // goes on.
  const ended = (result, steps) => ({
    ...idle,
    preparation: { engine: 'compat', number: 4, steps, result },
  });

  it('shows a success that no page showed, finishing from its focused button', async () => {
    const tab = await openHeld(
      storedSettings({ setupDone: false }),
      ended({ ok: true }, [step('keys', 'done', 1), step('config', 'done', 1)]),
      [],
    );
    await closing(tab, async (page) => {
      await page.locator('.wizard .panel h1', { hasText: 'All set' }).waitFor();
      assert.deepEqual(await wizardSteps(page), ['keys step: Done', 'config step: Done']);
      await page.waitForFunction(
        () => document.activeElement?.textContent?.trim() === 'Go to the start line',
      );
      assert.deepEqual(await forgotten(tab), []);
      await page.keyboard.press('Enter');
      await page.locator('.tower').waitFor();
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'forget_ended_work'),
      );
      assert.deepEqual(await forgotten(tab), [{ number: 4 }]);
      assert.equal((await tab.calls('prepare')).length, 0);
    });
  });

  it("shows a failure's text that no page showed; the way back goes on from it", async () => {
    const tab = await openHeld(
      storedSettings({ setupDone: false }),
      ended({ ok: false, message: 'prod.keys: No such file or directory' }, [
        step('keys', 'error', null, 'prod.keys: No such file or directory'),
      ]),
      [],
      { components_status: components },
    );
    await closing(tab, async (page) => {
      await page.locator('.wizard .result').waitFor();
      assert.equal(
        await page.locator('.wizard .result').textContent(),
        'prod.keys: No such file or directory',
      );
      assert.equal(await page.locator('.wizard .panel h1').textContent(), 'Preparation');
      assert.deepEqual(await forgotten(tab), []);
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('qv:back')));
      await page.locator('.rail li.current', { hasText: 'Engine' }).waitFor();
      await page.waitForFunction(() =>
        window.__QV_CALLS__.some((c) => c.command === 'forget_ended_work'),
      );
      assert.deepEqual(await forgotten(tab), [{ number: 4 }]);
    });
  });
});

describe('a page loaded during an installation', () => {
  const installing = (progress) => ({
    ...idle,
    installation: {
      name: 'online',
      number: 3,
      steps: [step('online-engine', 'running', progress, 'Downloading from Corvalis: 12 of 40 MB')],
      result: null,
    },
  });
  const corvalis = (page) => page.locator('.card.corvalis');

  it('opens the System page with the card installing, in view, then shows its end', async () => {
    const tab = await openHeld(
      storedSettings({ setupDone: true }),
      installing(0.3),
      [['prepare://step', step('online-engine', 'running', 0.2)]],
      { components_status: components },
    );
    await closing(tab, async (page) => {
      const bar = corvalis(page).locator('[role=progressbar]');
      await bar.waitFor();
      assert.equal(await page.locator('.tower .row.active .label').textContent(), 'System');
      assert.equal(await bar.getAttribute('aria-valuenow'), '30');
      assert.equal(
        await corvalis(page).locator('.detail').textContent(),
        'Downloading from Corvalis: 12 of 40 MB',
      );
      assert.equal(await corvalis(page).locator('button.primary').isDisabled(), true);
      // The card's progress is brought into the page's view.
      await page.waitForFunction(() => {
        const bar = document.querySelector('.card.corvalis [role=progressbar]');
        const area = document.querySelector('main.page');
        const box = bar.getBoundingClientRect();
        const view = area.getBoundingClientRect();
        return box.top >= view.top && box.bottom <= view.bottom;
      });
      await tab.emit('prepare://step', step('online-engine', 'running', 0.6));
      assert.equal(await bar.getAttribute('aria-valuenow'), '60');
      const asked = (await tab.calls('components_status')).length;
      await tab.emit('component://done', { name: 'online', ok: true });
      await page.locator('.toast.ok', { hasText: 'Ryujinx Corvalis is ready' }).waitFor();
      assert.equal(await bar.count(), 0);
      await page.waitForFunction(
        (before) =>
          window.__QV_CALLS__.filter((c) => c.command === 'components_status').length > before,
        asked,
      );
      assert.deepEqual(await forgotten(tab), [{ number: 3 }]);
    });
  });

  // An installation that ended before the page could show it, its end in the answer or in a done
  // event held before an answer that names no work: its toast tells it once, on the page where the
  // page opens, and its card shows it over.
  for (const [name, answer, early, forgets] of [
    [
      'in the answer',
      {
        ...idle,
        installation: {
          name: 'online',
          number: 6,
          steps: [step('online-engine', 'error', null, 'Cancelled')],
          result: { message: 'Cancelled', name: 'online', ok: false },
        },
      },
      [],
      [{ number: 6 }],
    ],
    [
      'before the answer',
      idle,
      [
        ['prepare://step', step('online-engine', 'error', null, 'Cancelled')],
        ['component://done', { name: 'online', ok: false, message: 'Cancelled' }],
      ],
      [],
    ],
  ]) {
    it(`tells an installation that ended ${name}, once, without leaving the Play page`, async () => {
      const tab = await openHeld(storedSettings({ setupDone: true }), answer, early, {
        components_status: components,
      });
      await closing(tab, async (page) => {
        await page.locator('.toast.error', { hasText: 'Cancelled' }).waitFor();
        assert.equal(await page.locator('.toast').count(), 1);
        assert.equal(await page.locator('.tower .row.active .label').textContent(), 'Play');
        await page.waitForFunction(
          (count) =>
            window.__QV_CALLS__.filter((c) => c.command === 'forget_ended_work').length === count,
          forgets.length,
        );
        assert.deepEqual(await forgotten(tab), forgets);
        await page.locator('.tower .row', { hasText: 'System' }).click();
        assert.equal(await corvalis(page).locator('[role=progressbar]').count(), 0);
        await page.waitForFunction(
          () => !document.querySelector('.card.corvalis button.primary')?.disabled,
        );
        assert.equal(await corvalis(page).locator('button.primary').textContent(), 'Download');
        assert.equal(await page.locator('.toast').count(), 1, 'the System page told it again');
      });
    });
  }
});
