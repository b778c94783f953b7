// Drives the bridge from inside the real window and reports each check to the test program.
const bridge = window.__QUORVAN__;

const report = (name, ok, detail = "") => bridge.invoke("report", { name, ok, detail: String(detail) });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const check = async (name, body) => {
  try {
    const detail = await body();
    await report(name, true, detail ?? "");
  } catch (error) {
    await report(name, false, error instanceof Error ? error.message : JSON.stringify(error));
  }
};

const assert = (condition, message) => {
  if (!condition) throw new Error(message);
};

const rejectionOf = async (promise) => {
  try {
    await promise;
  } catch (error) {
    return { error };
  }
  return null;
};

const checks = async () => {
  await check("round_trip", async () => {
    const args = { text: "caf\u00e9 \u2028 \"q\"", n: 80, list: [1, null, true] };
    const answer = await bridge.invoke("echo", args);
    assert(JSON.stringify(answer) === JSON.stringify(args), `answer ${JSON.stringify(answer)}`);
    const empty = await bridge.invoke("echo");
    assert(JSON.stringify(empty) === "{}", `no arguments sent ${JSON.stringify(empty)}`);
  });

  await check("error_plain_text", async () => {
    const rejected = await rejectionOf(bridge.invoke("fail", {}));
    assert(rejected !== null, "fail resolved");
    assert(rejected.error === 'plain failure: caf\u00e9 "quoted"', `rejected with ${rejected.error}`);
  });

  await check("answer_from_worker_thread", async () => {
    const answers = await Promise.all([1, 2, 3].map((n) => bridge.invoke("echo_later", { n })));
    assert(answers.map((a) => a.n).join(",") === "1,2,3", JSON.stringify(answers));
  });

  await check("events_in_order", async () => {
    const seen = [];
    let text = null;
    let stopCounting;
    const ended = new Promise((resolve) => {
      bridge.listen("test://end", resolve);
    });
    stopCounting = await bridge.listen("test://n", (n) => seen.push(n));
    const second = [];
    const stopSecond = await bridge.listen("test://n", (n) => second.push(n));
    stopSecond();
    await bridge.listen("test://text", (t) => {
      text = t;
    });
    await bridge.invoke("burst", { count: 500 });
    await ended;
    stopCounting();
    const inOrder = seen.length === 500 && seen.every((n, i) => n === i);
    assert(inOrder, `got ${seen.length} events, first wrong at ${seen.findIndex((n, i) => n !== i)}`);
    assert(second.length === 0, `an ended subscription got ${second.length} events`);
    assert(text === 'line\u2028with "quotes" </script>', `text event ${JSON.stringify(text)}`);
  });

  await check("csp_blocks_inline_script", async () => {
    assert(window.inlineScriptRan === undefined, "the inline script ran");
  });

  await check("served_files", async () => {
    // The policy allows no fetch of the page's own origin, so frames load the files instead.
    const load = (src) =>
      new Promise((resolve, reject) => {
        const frame = document.createElement("iframe");
        frame.src = src;
        frame.onload = () => {
          const text = frame.contentDocument?.body?.textContent ?? "";
          frame.remove();
          resolve(text);
        };
        frame.onerror = reject;
        document.body.append(frame);
      });
    assert((await load("/no/such/file")).includes("running"), "a missing path gives the page");
    assert((await load("/che%63ks.js")).startsWith("// Drives the bridge"), "escapes not decoded");
    assert((await load("/checks")).includes("running"), "/checks gives the page, not the script");
  });

  await check("open_url_rules", async () => {
    await bridge.openUrl("https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt");
    const refused = await rejectionOf(bridge.openUrl("https://example.com/"));
    assert(refused !== null && typeof refused.error === "string", "an address outside the patterns opened");
    for (const url of [
      "file:///etc/passwd",
      "https://github.com/NVIDIA/DLSS/%zz/../../../etc/passwd",
      "https://github.com/NVIDIA/DLSS/a b",
      "/etc/passwd",
    ]) {
      const refused = await rejectionOf(bridge.openUrl(url));
      assert(refused !== null, `${url} opened`);
      assert(refused.error === `opening this address is not allowed: ${url}`, `${url}: ${refused.error}`);
    }
  });

  await check("answer_before_events", async () => {
    // The command's work emits its event at once, from another thread; its answer still comes first.
    let late = 0;
    for (let i = 0; i < 100; ++i) {
      let answered = false;
      let eventFirst = false;
      let eventSeen;
      const seen = new Promise((resolve) => (eventSeen = resolve));
      const stop = await bridge.listen("test://work", () => {
        eventFirst = !answered;
        eventSeen();
      });
      await bridge.invoke("starts_work", {});
      answered = true;
      await seen;
      stop();
      if (eventFirst) late++;
    }
    assert(late === 0, `${late} of 100 events came before their command's answer`);
  });

  await check("scripted_windows_refused", async () => {
    assert(window.open("https://example.org/scripted") === null, "window.open made a window");
    // Nothing is there to wait for when the window is refused: this much time lets a window or an
    // opened address that should not be appear before the script reads the record.
    await sleep(300);
  });

  await check("navigation_away_refused", async () => {
    location.href = "https://example.org/away";
    // A refused navigation leaves no trace to wait for; an allowed one would have unloaded this
    // page well within this time (and this check would then never report).
    await sleep(800);
    assert(location.origin === "quorvan://localhost", `now at ${location.href}`);
  });

  await check("drag_needs_a_press", async () => {
    const refused = await rejectionOf(bridge.window.startDragging());
    assert(refused !== null, "dragging without a press was accepted");
  });
};

// Elements for the test script to press with a real pointer. The page tells the script where
// each one is ("place" reports: its name and the window coordinates of its middle), so the
// script needs no layout of its own.
const showPointerTargets = async () => {
  const targets = [
    ["a", "new_window", { href: "https://example.org/new-window", target: "_blank" }],
    ["a", "ftp_new_window", { href: "ftp://example.org/not-opened", target: "_blank" }],
    ["a", "ctrl_mailto", { href: "mailto:someone@example.org" }],
    ["a", "plain_away", { href: "https://example.org/away" }],
    ["button", "confirm", {}],
    ["button", "alert", {}],
    ["button", "finish", {}],
    ["button", "pick", {}],
    ["button", "pick_twice", {}],
    ["button", "close", {}],
  ];
  document.body.textContent = "";
  targets.forEach(([tag, id, attributes], row) => {
    const element = document.createElement(tag);
    element.id = id;
    element.textContent = id;
    Object.assign(element, attributes);
    element.style.cssText = `position:fixed;left:0;top:${100 + row * 60}px;width:300px;height:40px;display:block`;
    document.body.append(element);
  });
  const drag = document.createElement("div");
  drag.id = "drag";
  drag.setAttribute("data-quorvan-drag-region", "");
  drag.style.cssText = "position:fixed;left:400px;top:0;width:400px;height:60px;background:#345";
  document.body.append(drag);
  // The bridge's own listener has asked the window to follow the pointer by the time this one
  // runs, so the script may move the pointer once it has seen this report.
  drag.addEventListener("mousedown", () => report("drag_pressed", true));
  document.getElementById("confirm").addEventListener("click", () => {
    report("confirm", true, confirm("Proceed?"));
  });
  document.getElementById("alert").addEventListener("click", () => {
    alert("Look");
    report("alert", true, "closed");
  });
  document.getElementById("finish").addEventListener("click", () => {
    report("finish", true, location.href);
  });
  // The window's close button of this page, as the launcher's page has one.
  document.getElementById("close").addEventListener("click", () => bridge.window.close());
  const defaultPath = await bridge.invoke("pick_default");
  const options = { title: "Pick a file", filters: [{ name: "Keys", extensions: ["keys"] }], defaultPath };
  document.getElementById("pick").addEventListener("click", async () => {
    report("pick", true, JSON.stringify(await bridge.pickPath(options)));
  });
  // Two requests before the first chooser shows, as a quick second press sends them.
  document.getElementById("pick_twice").addEventListener("click", () => {
    for (const name of ["pick_first", "pick_second"]) {
      bridge.pickPath(options).then((path) => report(name, true, JSON.stringify(path)));
    }
  });
  for (const element of document.body.children) {
    const box = element.getBoundingClientRect();
    const middle = [box.left + box.width / 2, box.top + box.height / 2].map(Math.round);
    await report("place", true, `${element.id} ${middle.join(" ")}`);
  }
  await report("idle", true);
};

// The window benchmark's reference: the engine's events taken the least a page must, the newest
// 800 lines in a plain array and the latest figures in plain variables, nothing drawn.
const takeFlood = async () => {
  const kept = [];
  const figures = {};
  await bridge.listen("engine://log", (line) => {
    kept.push(String(line));
    if (kept.length > 800) kept.splice(0, kept.length - 800);
  });
  await bridge.listen("engine://event", (event) => {
    if (event && event.t === "perf") Object.assign(figures, event);
  });
  await bridge.invoke("flood");
};

const main = async () => {
  const mode = await bridge.invoke("mode");
  if (mode === "idle") {
    await showPointerTargets();
    return;
  }
  if (mode === "flood") {
    await takeFlood();
    return;
  }
  // The web process of this page is killed while a request waits for its answer and an alert is
  // open; the page loaded after it releases the request and reports the answer it got itself. Both
  // pages number their requests alike: "hold" and "release" are each one's second.
  if (mode === "hold") {
    bridge.invoke("hold").then((answer) => report("held", true, JSON.stringify(answer)));
    alert("Waiting");
    return;
  }
  if (mode === "release") {
    const answer = await bridge.invoke("release");
    await report("released", answer === "released", JSON.stringify(answer));
    return;
  }
  await checks();
  await report("done", true);
  document.getElementById("state").textContent = "done";
  await bridge.window.close();
};

main();
