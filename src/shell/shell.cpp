#include "shell/shell.hpp"

#include <glib-unix.h>
#include <unistd.h>

// For g_settings_backend_get_default: GIO hides its backend interface behind this.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include "shell/detail/shell_impl.hpp"

namespace shell {

namespace {

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

// SIGINT, SIGTERM and SIGHUP close the window like the desktop would, so the loop ends the
// normal way and the exit callback still runs. A refused start has nothing to close: it ends.
gboolean on_quit_signal(gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (impl.refusal_box != nullptr) end_process(1);
  if (impl.quitting) return G_SOURCE_CONTINUE;
  impl.quitting = true;
  if (impl.window != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(impl.window));
  } else {
    quit_loop(impl);
  }
  return G_SOURCE_CONTINUE;
}

// Shows why this start may not go on and ends the process once the user has closed the box. Its
// own loop runs until then (gtk_dialog_run): nothing else of the shell is there, not made yet or,
// after a failed setup, gone already.
[[noreturn]] void refuse(Shell::Impl& impl, const Refusal& refusal) {
  std::fprintf(stderr, "%s\n", refusal.text.c_str());
  std::fflush(stderr);
  if (!refusal.tell_user) end_process(1);
  // The hook that refused has chosen the language of its text, and so of the heading.
  const std::string heading = impl.hooks.refusal_heading
                                  ? impl.hooks.refusal_heading()
                                  : impl.context.product_name + " cannot start";
  // The text may name a path that is not UTF-8: the box shows such bytes as U+FFFD.
  GtkWidget* box =
      message_box(impl, nullptr, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, heading, refusal.text);
  impl.refusal_box = box;
  gtk_dialog_run(GTK_DIALOG(box));
  end_process(1);
}

// The first start of the application id (or any start without a session bus): the claim hook
// decides whether this process may open the window at all.
void on_startup(GApplication*, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  impl.primary = true;
  if (impl.hooks.claim) {
    if (auto claimed = impl.hooks.claim(); !claimed) refuse(impl, claimed.error());
  }
  impl.claimed = true;
}

// The window, then the setup hook, then the page. Nothing of the page can run before this
// returns, so every command finds the application state. A failed setup is told like a refused
// start, once the window is gone: the dialog is all that such a start leaves on the screen.
void open_window(Shell::Impl& impl) {
  create_window(impl);
  if (impl.hooks.setup) {
    if (auto setup = impl.hooks.setup(*impl.app); !setup) {
      gtk_widget_destroy(GTK_WIDGET(impl.window));
      refuse(impl, Refusal{std::move(setup.error()), true});
    }
  }
  create_web_view(impl);
  if (impl.hooks.run_event) impl.hooks.run_event(contract::RunEvent::Ready);
}

// The first activation opens the window; each later one is another start of the launcher, told
// through the session bus, and brings the window to the front.
void on_activate(GApplication* application, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (impl.refusal_box != nullptr) {
    gtk_window_present(GTK_WINDOW(impl.refusal_box));
    return;
  }
  if (!impl.claimed || impl.quitting) return;
  if (impl.window != nullptr) {
    gtk_window_present(impl.window);
    return;
  }
  // The window is not added to the application: the desktop then knows it by the program's
  // name, which the desktop entry and the icon carry, rather than by the per-folder id. The
  // hold keeps the application running until the loop is ended.
  g_application_hold(application);
  open_window(impl);
}

// GSettings' usual backend, dconf, stores through the session bus: without one, every write
// (GTK's file chooser writes its state when it closes) fails with a warning. Then this process
// keeps its settings in memory, as nothing could store them anyway. GIO picks its default backend
// once and keeps it, so the variable that asks for the memory backend is there only while GIO
// picks it: the programs the launcher starts (the web process, the engines, the file manager or
// browser that opens a folder or a link) inherit the environment the user gave it, and keep the
// user's stored settings. Runs before GTK starts and before any thread does: only then is it safe
// to change the environment. A backend the user chose is everyone's.
void settings_without_bus() {
  if (g_getenv("GSETTINGS_BACKEND") != nullptr) return;
  // The connection is kept: it is the one the application registers its id on.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus != nullptr) return;
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  // The reference is kept: the backend is this process's default until it ends.
  g_settings_backend_get_default();
  g_unsetenv("GSETTINGS_BACKEND");
}

}  // namespace

std::string reply_ok(std::string_view json) {
  return "1" + std::string(json);
}
std::string reply_error(std::string_view message) {
  return "0" + std::string(message);
}

Shell::Impl::Impl(AppContext context_, Hooks hooks_, Options options_)
    : context(std::move(context_)),
      hooks(std::move(hooks_)),
      options(std::move(options_)),
      files(context.files),
      queue([this] { schedule_drain(queue); }) {}

std::expected<Shell, std::string> Shell::build(AppContext context, Hooks hooks, Options options) {
  g_set_prgname(context.package_name.c_str());
  settings_without_bus();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  g_set_application_name(context.product_name.c_str());
  auto impl = std::make_unique<Impl>(std::move(context), std::move(hooks), std::move(options));
  impl->app = make_app_handle(*impl);
  return Shell(std::move(impl));
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shell::Shell(Shell&&) noexcept = default;
Shell& Shell::operator=(Shell&&) noexcept = default;
Shell::~Shell() = default;

void quit_loop(Shell::Impl& impl) {
  if (impl.application != nullptr) g_application_quit(G_APPLICATION(impl.application));
}

void Shell::run() {
  // The shell state stays alive until the process ends: worker threads may still push events.
  Impl* impl = impl_.release();
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    g_unix_signal_add(signal, on_quit_signal, impl);
  const std::string& id = impl->hooks.application_id;
  const bool unique = !id.empty() && g_application_id_is_valid(id.c_str());
  impl->application =
      gtk_application_new(unique ? id.c_str() : nullptr,
                          unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  g_signal_connect(impl->application, "startup", G_CALLBACK(on_startup), impl);
  g_signal_connect(impl->application, "activate", G_CALLBACK(on_activate), impl);
  // No arguments: the launcher takes none, and GApplication's own options stay out of reach.
  const int status = g_application_run(G_APPLICATION(impl->application), 0, nullptr);
  // Another process holds the id and has been asked to present its window: this start is done,
  // and has nothing of its own to stop. GLib is not asked: once run has returned the application
  // is no longer registered, and asking then is a critical of its own.
  if (!impl->primary) end_process(status);
  if (impl->hooks.run_event) impl->hooks.run_event(contract::RunEvent::Exit);
  end_process(status);
}

}  // namespace shell
