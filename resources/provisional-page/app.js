// The provisional page: shows the settings and the launcher log that the backend answers, and
// saves the settings back. The real page replaces it.
const bridge = window.__QUORVAN__;

const show = (id, text) => {
  document.getElementById(id).textContent = text;
};

let settings = null;

const loadSettings = async () => {
  try {
    settings = await bridge.invoke("get_settings");
    show("settings", JSON.stringify(settings, null, 2));
  } catch (error) {
    show("settings", `get_settings failed: ${error}`);
  }
};

const loadLog = async () => {
  try {
    show("log", await bridge.invoke("read_log", { which: "launcher" }));
  } catch (error) {
    show("log", `read_log failed: ${error}`);
  }
};

const save = async () => {
  if (settings === null) return;
  try {
    await bridge.invoke("save_settings", { settings });
    show("status", "Settings saved.");
  } catch (error) {
    show("status", `save_settings failed: ${error}`);
  }
};

const windowButton = (id, operation) => {
  document.getElementById(id).addEventListener("click", () => operation().catch(() => {}));
};

if (bridge === undefined) {
  show("settings", "This page runs inside the Quorvan window only.");
  show("log", "");
} else {
  windowButton("minimize", bridge.window.minimize);
  windowButton("maximize", bridge.window.toggleMaximize);
  windowButton("close", bridge.window.close);
  document.getElementById("save").addEventListener("click", save);
  await loadSettings();
  await loadLog();
}
