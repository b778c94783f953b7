#pragma once

// The shell's inside, shared by its .cpp files only. This is the one header that names GTK and
// WebKit types; nothing outside src/shell includes it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/detail/file_table.hpp"
#include "shell/detail/main_queue.hpp"
#include "shell/detail/reload_budget.hpp"
#include "shell/shell.hpp"

namespace shell {

// The press that a drag of the window starts from; GTK needs a fresh one, so every press on the
// page is remembered.
struct PointerPress {
  bool valid = false;
  guint button = 0;
  int x_root = 0;
  int y_root = 0;
  guint32 time = 0;
};

// The page's alert or confirm that is open now, and the box that shows it.
struct ScriptDialog {
  WebKitScriptDialog* dialog;  // a reference of our own, given back when it is answered
  GtkWidget* box;
  bool confirm;
};

// The page's file chooser that is open now, and what it answers.
struct FileChooser;

struct Shell::Impl {
  Impl(AppContext context, Hooks hooks, Options options);

  AppContext context;
  Hooks hooks;
  Options options;
  FileTable files;
  MainQueue queue;
  std::unique_ptr<contract::AppHandle> app;

  // Main thread only. The application whose activation (the first start, or a later one on the
  // same session bus) opens or presents the window. Lives until the process ends.
  GtkApplication* application = nullptr;
  // Startup has run: this process holds the application id, or runs without a session bus. A
  // start that only told the holder to present its window never gets it.
  bool primary = false;
  // The claim hook has answered: success, or a refusal whose dialog is open.
  bool claimed = false;
  GtkWidget* refusal_box = nullptr;

  // Main thread only. Null before creation and after the window is gone.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  PointerPress last_press;
  ScriptDialog* script_dialog = nullptr;
  // The page's open file chooser; there is never more than one.
  FileChooser* file_chooser = nullptr;
  bool quitting = false;
  // Main thread only. Counts the pages the view has had: each end of the web process starts the
  // next. A request remembers the page it came from, and its answer reaches no later page, whose
  // own requests are numbered from 1 again.
  std::uint64_t page_generation = 0;
  ReloadBudget reloads;
};

// A reply to the page's bridge: "1" followed by the answer's JSON, or "0" followed by the
// error's plain text. The page-side bridge turns it into a resolved or rejected promise.
std::string reply_ok(std::string_view json);
std::string reply_error(std::string_view message);

// Main thread. Ends the event loop of Shell::run.
void quit_loop(Shell::Impl& impl);

// Main thread. Each installs one part of the shell on the window or its web view.
void create_window(Shell::Impl& impl);
void create_web_view(Shell::Impl& impl);
void install_app_scheme(Shell::Impl& impl, WebKitWebContext* context);
void install_bridge(Shell::Impl& impl, WebKitUserContentManager* manager);
void install_navigation_rules(Shell::Impl& impl);
void install_script_dialogs(Shell::Impl& impl);
void install_web_process_watch(Shell::Impl& impl);

// Main thread. Loads the application's page in the web view.
void load_page(Shell::Impl& impl);

// Main thread. A box of the application's, titled as its window and modal (to `parent`, and gone
// with it, when there is one), with OK as its default answer, focused: Return accepts, Escape
// cancels. It says `heading`, and, when `explanation` is not empty, shows `heading` large and bold
// with `explanation` below it, as GNOME's message boxes do; a path in the explanation breaks only
// after a slash where the line is too narrow for it, and an explanation too tall for a 1024x640
// screen scrolls in an area of bounded height, so the box and its button stay on such a screen.
// Both texts can be selected and copied whole as they are, made valid UTF-8 (GTK takes nothing
// else: a byte that is not shows as U+FFFD).
GtkWidget* message_box(const Shell::Impl& impl, GtkWindow* parent, GtkMessageType type,
                       GtkButtonsType buttons, std::string_view heading,
                       std::string_view explanation = {});

// Main thread. Answers the page's open alert or confirm, if any, as cancelled and closes it;
// the window does so before it goes, whichever way it is closed.
void close_script_dialog(Shell::Impl& impl);

// Main thread. Shows the native open dialog described by the page's options (JSON text), modal
// to the window, and calls `done` with the bridge reply: the chosen path, or null. While one is
// open, another request is answered null at once.
void show_open_dialog(Shell::Impl& impl, std::string_view options_json,
                      std::function<void(std::string reply)> done);

// Main thread. Closes the page's open file chooser, if any, and answers its request as cancelled
// (null); the page that asked is gone when its web process has ended.
void close_file_chooser(Shell::Impl& impl);

// Main thread. Carries out one window operation of the page's title bar.
std::expected<void, std::string> window_operation(Shell::Impl& impl, std::string_view op);

// Main thread. Opens a folder path or a URI with the desktop's default application.
std::expected<void, std::string> open_with_default_app(Shell::Impl& impl,
                                                       std::string_view path_or_uri);

// Main thread. Opens a URI from the page with the desktop's default application exactly as it is
// (never as a file name).
std::expected<void, std::string> open_uri_as_is(Shell::Impl& impl, const std::string& uri);

// The contract::AppHandle that commands and workers see: events go through the main queue.
std::unique_ptr<contract::AppHandle> make_app_handle(Shell::Impl& impl);

}  // namespace shell
