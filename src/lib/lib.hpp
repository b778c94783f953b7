#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "contract/run_event.hpp"
#include "sysenv/env.hpp"

namespace lib {

// What start-up reads from the process, passed in so tests can set it.
struct StartupEnv {
  // Looks up an environment variable; nullopt when it is not set.
  sysenv::Lookup getenv;
  // The executable's own path (/proc/self/exe); nullopt when it cannot be read.
  std::optional<std::filesystem::path> exe_path;
  // The application's resource folder; nullopt when there is none.
  std::optional<std::filesystem::path> resource_dir;

  // The real process environment, executable path and resource folder.
  static StartupEnv from_process();

  // `getenv` as the path and locale readers take it: nothing is set when it is empty. The
  // answer refers to this record, which must outlive it.
  sysenv::Lookup lookup() const;
};

// Main thread, once, before the first command and after claim_data_folder (lib/instance.hpp)
// has taken the data folder for this process: resolves the data layout, creates its base
// folders, opens the launcher log (and says there when the folder was claimed without its lock),
// removes the temporaries that writers cut short left behind, loads the settings, decides the
// message language and registers the application state. Answers the error text when start-up must
// end: a base folder that cannot be made, named with why (paths::BaseDirFailure), in the language
// of the folder's settings; nothing is written into the folder then but the folders made before.
[[nodiscard]] std::expected<void, std::string> setup_app(contract::AppHandle& app,
                                                         const StartupEnv& env);

// Main thread. Routes one command from the page. `args_json` is the JSON text of the argument
// object. The responder is answered exactly once, possibly later and from another thread.
void invoke_handler(contract::AppHandle& app, std::string_view command, std::string_view args_json,
                    contract::Responder responder);

// Main thread. Part of the shell's run-event callback: at exit, ends the programs that a running
// preparation or installation started (the Native setup tool with its process group, the unpacking
// `tar`; process/at_exit.hpp), waiting briefly until they have ended, and logs how many there
// were. Engines, the room server and the online client are left alone. The process must end
// (_exit) right after: the work's own thread then sees its program killed.
void end_work_on_exit(contract::RunEvent event);

// Main thread. Part of the shell's run-event callback: at exit, stops a hosted room.
void stop_room_on_exit(contract::RunEvent event);

// Main thread. The shell's run-event callback, and the developer driver's exit path: at exit,
// end_work_on_exit and then stop_room_on_exit.
void on_run_event(contract::RunEvent event);

// Main thread. The shell's callback for the end of the page's web process: a line in the launcher
// log with WebKit's reason and whether the page is loaded again.
void log_page_ended(std::string_view reason, bool reloading);

// Main thread. The heading and the text of the shell's dialog when it gives the page up, in the
// session's language: that the page stopped working, and (the text) that it did so several times
// and where the launcher log is.
std::string page_lost_heading();
std::string page_lost_text();

}  // namespace lib
