// Installing a downloadable component from a page: the command, the progress steps the backend
// reports while it works, and the toast that tells how it ended. One installation at a time. The
// installation itself is the store's (`appStore.installation`), so that a page shown again, or a
// page loaded again while the backend installs, shows the one that runs.
import { EVENTS, backend, endAll, listenEvent } from './bridge';
import { appStore, learnWorkNumber, tellInstallationEnd, toast } from './store.svelte';
import type { ComponentDone, StepEvent } from './types';

export interface InstallOptions {
  // The one component this page installs and follows; without it, every component.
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

  // The component being installed, or null; for a page of one component, only that one.
  get installing(): string | null {
    const installation = appStore.installation;
    if (!installation || installation.result !== null) return null;
    return this.#hears(installation.name) ? installation.name : null;
  }

  // The latest progress step of the installation followed, or null before the first. A
  // component's installation has one step, reported again and again.
  get step(): StepEvent | null {
    if (this.installing === null) return null;
    return appStore.installation?.steps.at(-1) ?? null;
  }

  async install(name: string): Promise<void> {
    // While another component installs, it stays the one followed: the backend refuses this one.
    const another = appStore.installation !== null && appStore.installation.result === null;
    if (!another) appStore.installation = { name, steps: [], result: null, number: null };
    const started = appStore.installation;
    try {
      await backend.installComponent(name);
      if (!another) void learnWorkNumber('installation');
    } catch (error) {
      if (!another && appStore.installation === started) appStore.installation = null;
      toast(String(error), 'error');
    }
  }

  // Subscribes to the backend's end events; returns the function that ends the subscription, for
  // the page's unmount. (An installation that had ended when the page loaded was told by the
  // store.)
  listen(): () => void {
    return endAll([
      listenEvent(EVENTS.componentDone, (done) => {
        if (this.#hears(done?.name)) this.#done(done);
      }),
    ]);
  }

  #hears(name: string | undefined): boolean {
    return this.#options.only === undefined || name === this.#options.only;
  }

  // The store has already let the installation go (it heard the event first).
  #done(done: ComponentDone): void {
    tellInstallationEnd(done, this.#options.failedText());
    this.#options.ended();
  }
}
