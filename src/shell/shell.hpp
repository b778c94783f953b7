#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "contract/run_event.hpp"
#include "shell/app_context.hpp"

namespace shell {

// Why this process must not open the window.
struct Refusal {
  std::string text;
  // Shown in a dialog that the user closes before the process ends; otherwise the text goes to
  // standard error alone.
  bool tell_user = false;
};

// What the application plugs into the shell.
struct Hooks {
  // The application id under which the process is unique on the session bus: a second start
  // with the same id brings the running process's window to the front and ends with status 0.
  // Empty, or not a valid id: every start opens a window of its own.
  std::string application_id;
  // Main thread, once, in the process that opens the window (the first start of its application
  // id, or any start where there is no session bus), before the window and the setup hook.
  // A refusal ends the process with status 1; its text goes to standard error as well.
  std::function<std::expected<void, Refusal>()> claim;
  // Main thread, once, in the loop step that created the window and before any request of the
  // page is handled. An error is a refusal told to the user: the window goes, the text is shown in
  // a dialog and on standard error, and the process ends with status 1 once the dialog is closed.
  std::function<std::expected<void, std::string>(contract::AppHandle&)> setup;
  // Main thread. Routes one command of the page; `answer` may be called later from any thread.
  std::function<void(contract::AppHandle&, std::string_view command, std::string_view args_json,
                     contract::Responder::Sink answer)>
      invoke;
  // Main thread. Called for the run events of the loop, Exit last.
  std::function<void(contract::RunEvent)> run_event;
  // Main thread, after a successful setup: the folder where WebKit keeps its website data.
  // Without it, or when it gives nullopt, the website data lives in memory only.
  std::function<std::optional<std::filesystem::path>()> website_data_dir;
  // Main thread, when a refusal is told in a dialog (the claim's or the setup's), right after the
  // hook that refused: the dialog's heading, above the refusal's text, in the language that text
  // is in. Without it the heading is an English text of the shell's own.
  std::function<std::string()> refusal_heading;
  // Main thread, each time the web process behind the page ends (it crashed, was killed, ran out
  // of memory): WebKit's reason in words ("crashed", "exceeded its memory limit", "was terminated
  // through the API") and whether the shell loads the page again in the same window. It does so
  // three times a minute at most; the next end shows the page_lost_text dialog instead, and
  // closing that dialog closes the window, whatever else is open, so the process ends with
  // status 0 after the Exit run event. Whatever the gone page had open (its alert or confirm, a
  // file chooser) is closed first and its request answered as cancelled.
  std::function<void(std::string_view reason, bool reloading)> page_ended;
  // Main thread, when the shell has given the page up: the dialog's heading and its text below
  // it, in the user's language. Without them the dialog shows English texts of the shell's own.
  std::function<std::string()> page_lost_heading;
  std::function<std::string()> page_lost_text;
};

// Replaceable parts of the shell, so tests can observe what would leave the process.
struct Options {
  // Opens a URI with the desktop's default application; answers the opener's error text.
  // Empty: the desktop's own opener.
  std::function<std::expected<void, std::string>(const std::string& uri)> open_uri;
  // Writes the page's console messages to standard output (for tests that drive the page).
  bool page_console_to_stdout = false;
};

// The desktop shell: one window showing the embedded page, with the command bridge, events,
// dialogs and the opener. The only code that touches GTK and WebKit.
class Shell {
 public:
  // Main thread. Connects to the display; answers why when that fails.
  [[nodiscard]] static std::expected<Shell, std::string> build(AppContext context, Hooks hooks,
                                                               Options options = {});

  Shell(Shell&&) noexcept;
  Shell& operator=(Shell&&) noexcept;
  ~Shell();

  // Main thread. Registers the application id on the session bus: when another process holds it,
  // asks that one to present its window and ends the process with status 0. Otherwise runs the
  // claim hook, creates the window, runs the setup hook and the event loop until the window
  // closes or SIGINT, SIGTERM or SIGHUP arrives, calls the Exit run event, then ends the process
  // without running destructors (worker threads may still hold the application state). A later
  // start with the same application id presents the window.
  [[noreturn]] void run();

  struct Impl;

 private:
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The application's origin: the page's scheme and host.
inline constexpr std::string_view app_scheme = "quorvan";
inline constexpr std::string_view app_origin = "quorvan://localhost";

}  // namespace shell
