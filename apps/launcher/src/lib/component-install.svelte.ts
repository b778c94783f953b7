// Installing a downloadable component from a page: the command, the progress steps the backend
// reports while it works, and the toast that tells how it ended. One installation at a time.
import { EVENTS, backend, endAll, listenEvent } from './bridge';
import { installedToast } from './components';
import { translate } from './i18n.svelte';
import { toast } from './store.svelte';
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
  #installing = $state<string | null>(null);
  #step = $state<StepEvent | null>(null);
  readonly #options: InstallOptions;

  constructor(options: InstallOptions) {
    this.#options = options;
  }

  // The component being installed, or null.
  get installing(): string | null {
    return this.#installing;
  }

  // The latest progress step of the running installation, or null before the first.
  get step(): StepEvent | null {
    return this.#step;
  }

  async install(name: string): Promise<void> {
    this.#installing = name;
    this.#step = null;
    try {
      await backend.installComponent(name);
    } catch (error) {
      this.#installing = null;
      toast(String(error), 'error');
    }
  }

  // Subscribes to the backend's progress and end events; returns the function that ends the
  // subscriptions, for the page's unmount.
  listen(): () => void {
    return endAll([
      listenEvent(EVENTS.prepareStep, (step) => {
        if (this.#installing) this.#step = step;
      }),
      listenEvent(EVENTS.componentDone, (done) => this.#done(done)),
    ]);
  }

  #done(done: ComponentDone): void {
    const only = this.#options.only;
    if (only !== undefined && done?.name !== only) return;
    this.#installing = null;
    this.#step = null;
    if (done?.ok) toast(translate(installedToast(done.name)), 'ok');
    else toast(done?.message || this.#options.failedText(), 'error', INSTALL_FAILED_TOAST_MS);
    this.#options.ended();
  }
}
