#include "shell/shell.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include "shell/detail/shell_impl.hpp"

namespace shell {

namespace {

// SIGINT, SIGTERM and SIGHUP close the window like the desktop would, so the loop ends the
// normal way and the exit callback still runs.
gboolean on_quit_signal(gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (impl.quitting) return G_SOURCE_CONTINUE;
  impl.quitting = true;
  if (impl.window != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(impl.window));
  } else {
    gtk_main_quit();
  }
  return G_SOURCE_CONTINUE;
}

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

// The first step of the loop: the window, then the setup hook, then the page. Nothing of the
// page can run before this callback returns, so every command finds the application state.
gboolean on_ready(gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (impl.quitting) return G_SOURCE_REMOVE;
  create_window(impl);
  if (impl.hooks.setup) {
    if (auto setup = impl.hooks.setup(*impl.app); !setup) {
      std::fprintf(stderr, "%s\n", setup.error().c_str());
      end_process(1);
    }
  }
  create_web_view(impl);
  if (impl.hooks.run_event) impl.hooks.run_event(contract::RunEvent::Ready);
  return G_SOURCE_REMOVE;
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

void Shell::run() {
  // The shell state stays alive until the process ends: worker threads may still push events.
  Impl* impl = impl_.release();
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    g_unix_signal_add(signal, on_quit_signal, impl);
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, impl, nullptr);
  gtk_main();
  if (impl->hooks.run_event) impl->hooks.run_event(contract::RunEvent::Exit);
  end_process(0);
}

}  // namespace shell
