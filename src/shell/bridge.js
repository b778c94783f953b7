// The page's door to the launcher. The shell injects this script into the window's top frame
// before the page's own scripts run; it defines one global object, window.__QUORVAN__:
//
//   invoke(command, args)   runs a backend command; resolves with its JSON answer, rejects with
//                           the backend's error text
//   listen(event, handler)  subscribes to a backend event; resolves to a function that ends
//                           the subscription. Handlers receive the payload alone.
//   pickPath(options)       the native open dialog: { directory, title, filters, defaultPath };
//                           opens at defaultPath, else in the home folder; resolves to the
//                           chosen path or null
//   openUrl(url)            opens an allowed address with the desktop's default application
//   window.minimize(), window.toggleMaximize(), window.close(), window.startDragging()
//
// A primary-button press on an element that itself carries data-quorvan-drag-region moves the
// window; a double press there toggles maximize.
(() => {
  "use strict";

  const channel = window.webkit.messageHandlers.quorvan;
  const listeners = new Map();

  // Requests waiting for their answer, by number.
  const pending = new Map();
  let lastId = 0;

  // The shell answers each request by calling _answer with the request's number: "1" + JSON on
  // success, "0" + the plain error text on failure. Answers come the same way as events, so the
  // page sees them in the one order the shell gave them: a command's answer before the events of
  // the work it started.
  const request = (message) =>
    new Promise((resolve, reject) => {
      const id = String(++lastId);
      pending.set(id, { resolve, reject });
      channel.postMessage({ ...message, id }).catch((error) => {
        if (pending.delete(id)) reject(String(error));
      });
    });

  const answer = ([id, reply]) => {
    const waiting = pending.get(id);
    if (waiting === undefined) return;
    pending.delete(id);
    if (typeof reply !== "string" || reply.length === 0) {
      waiting.reject("the shell gave no answer");
    } else if (reply[0] === "1") {
      try {
        waiting.resolve(JSON.parse(reply.slice(1)));
      } catch (error) {
        waiting.reject(String(error));
      }
    } else {
      waiting.reject(reply.slice(1));
    }
  };

  const listen = (event, handler) => {
    const name = String(event);
    let handlers = listeners.get(name);
    if (handlers === undefined) {
      handlers = new Set();
      listeners.set(name, handlers);
    }
    // Each subscription is its own entry, so the same handler may be subscribed twice.
    const entry = { handler };
    handlers.add(entry);
    return Promise.resolve(() => {
      handlers.delete(entry);
    });
  };

  // Called by the shell, one event at a time in the order they were emitted.
  const deliver = ([name, payloadText]) => {
    const handlers = listeners.get(name);
    if (handlers === undefined || handlers.size === 0) return;
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (error) {
      console.error(`event ${name}: the payload is not JSON`, error);
      return;
    }
    for (const entry of [...handlers]) {
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(`event ${name}: a handler failed`, error);
      }
    }
  };

  const windowOperation = (op) => request({ kind: "window", op });

  const bridge = Object.freeze({
    invoke: (command, args = {}) =>
      request({ kind: "invoke", command: String(command), args: JSON.stringify(args ?? {}) }),
    listen,
    pickPath: (options = {}) =>
      request({ kind: "dialog", options: JSON.stringify(options ?? {}) }),
    openUrl: (url) => request({ kind: "open_url", url: String(url) }),
    window: Object.freeze({
      minimize: () => windowOperation("minimize"),
      toggleMaximize: () => windowOperation("toggle_maximize"),
      close: () => windowOperation("close"),
      startDragging: () => windowOperation("start_dragging"),
    }),
    _event: deliver,
    _answer: answer,
  });

  Object.defineProperty(window, "__QUORVAN__", {
    value: bridge,
    writable: false,
    enumerable: false,
    configurable: false,
  });

  window.addEventListener(
    "mousedown",
    (event) => {
      const target = event.target;
      if (event.button !== 0 || !(target instanceof Element)) return;
      if (!target.hasAttribute("data-quorvan-drag-region")) return;
      event.preventDefault();
      const op = event.detail === 2 ? "toggle_maximize" : "start_dragging";
      windowOperation(op).catch(() => {});
    },
    true,
  );
})();
