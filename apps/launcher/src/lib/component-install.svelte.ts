// Installing a downloadable component from a page: the command, the progress steps the backend
// reports while it works, and the toast that tells how it ended. One installation at a time. The
// installation itself is the store's (`appStore.installation`), so that a page shown again, or a
// page loaded again while the backend installs, shows the one that runs.
import { EVENTS, backend, endAll, listenEvent } from './bridge';
import { installedToast } from './components';
import { translate } from './i18n.svelte';
import { appStore, toast } from './store.svelte';
import type { ComponentDone, StepEvent } from './types';

export const INSTALL_FAILED_TOAST_MS = 8000;

export interface InstallOptions {
  // The one component whose end this page hears; without it, every component's.
  only?: string;
  // The toast of a failure the backend gave no words for.
  failedText: () => string;
  // Runs after every end, good or bad: the page asks for the new status.
  ended: () => void;
}

export class ComponentInstall {
  readonly #options: InstallOptions;

  constructor(options: InstallOptions) {
    this.#options = options;
  }

  // The component being installed, or null.
  get installing(): string | null {
    const installation = appStore.installation;
    return installation && installation.result === null ? installation.name : null;
  }

  // The latest progress step of the running installation, or null before the first. A
  // component's installation has one step, reported again and again.
  get step(): StepEvent | null {
    if (this.installing === null) return null;
    return appStore.installation?.steps.at(-1) ?? null;
  }

  async install(name: string): Promise<void> {
    appStore.installation = { name, steps: [], result: null };
    try {
      await backend.installComponent(name);
    } catch (error) {
      appStore.installation = null;
      toast(String(error), 'error');
    }
  }

  // Subscribes to the backend's end events; returns the function that ends the subscription, for
  // the page's unmount. An installation that ended while the page loaded, before anything could
  // show it, is told now.
  listen(): () => void {
    const ended = appStore.installation?.result;
    if (ended && this.#hears(ended)) {
      appStore.installation = null;
      this.#done(ended);
    }
    return endAll([
      listenEvent(EVENTS.componentDone, (done) => {
        if (this.#hears(done)) this.#done(done);
      }),
    ]);
  }

  #hears(done: ComponentDone): boolean {
    return this.#options.only === undefined || done?.name === this.#options.only;
  }

  // The store has already let the installation go (it heard the event first).
  #done(done: ComponentDone): void {
    if (done?.ok) toast(translate(installedToast(done.name)), 'ok');
    else toast(done?.message || this.#options.failedText(), 'error', INSTALL_FAILED_TOAST_MS);
    this.#options.ended();
  }
}
