#include <string>
#include <string_view>

#include "shell/detail/shell_impl.hpp"

namespace shell {

namespace {

// Shown when the application gives no texts of its own.
constexpr std::string_view kPageLostHeading = "The page stopped working";
constexpr std::string_view kPageLostText =
    "The page stopped working several times in a minute, so the window closes.";

// WebKit's reason in words, for the application's log.
std::string_view reason_words(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated through the API";
  }
  return "ended";
}

// Whichever way the box is closed (OK, Return, Escape, its title bar), the window goes as the
// page's own close button makes it go, so the loop ends the normal way and the exit callback runs.
// It is destroyed rather than asked to close: a close request is dropped while another window
// holds it modal, and the user would be left with a window that shows nothing.
void on_page_lost_response(GtkDialog* box, gint, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  gtk_widget_destroy(GTK_WIDGET(box));
  if (impl.window != nullptr) gtk_widget_destroy(GTK_WIDGET(impl.window));
}

// The page is not loaded again: a box over the dead page says so. It lives with the window, so a
// quit signal meanwhile closes both the usual way.
void give_up_page(Shell::Impl& impl) {
  const std::string heading =
      impl.hooks.page_lost_heading ? impl.hooks.page_lost_heading() : std::string(kPageLostHeading);
  // The text may name a path that is not UTF-8: the box shows such bytes as U+FFFD.
  const std::string text =
      impl.hooks.page_lost_text ? impl.hooks.page_lost_text() : std::string(kPageLostText);
  GtkWidget* box = message_box(impl, impl.window, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, heading, text);
  g_signal_connect(box, "response", G_CALLBACK(on_page_lost_response), &impl);
  gtk_window_present(GTK_WINDOW(box));
}

// The web process behind the page is gone (a crash, the kernel's OOM killer, a graphics driver's
// fault, a kill): the window would keep its last picture and answer nothing. The backend and its
// work (a running engine included) live on in this process, so a fresh page in the same view
// carries on from what the backend tells it.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (impl.quitting || impl.view == nullptr) return;
  // What the gone page waited for goes with it: its alert or confirm and its file chooser are
  // closed (a path picked in one would reach no page), and answers still on their way find a
  // newer page and are dropped.
  close_script_dialog(impl);
  close_file_chooser(impl);
  ++impl.page_generation;
  const bool reloading = impl.reloads.take(ReloadBudget::Clock::now());
  if (impl.hooks.page_ended) impl.hooks.page_ended(reason_words(reason), reloading);
  if (reloading) {
    load_page(impl);
  } else {
    give_up_page(impl);
  }
}

}  // namespace

void install_web_process_watch(Shell::Impl& impl) {
  g_signal_connect(impl.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   &impl);
}

}  // namespace shell
