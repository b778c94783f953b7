#include "app/run_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "app/embedded_ui.hpp"
#include "app/generated_context.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "shell/shell.hpp"

namespace app {

void run_app() {
  shell::Hooks hooks;
  hooks.setup = [](contract::AppHandle& app) {
    return lib::setup_app(app, lib::StartupEnv::from_process());
  };
  hooks.invoke = [](contract::AppHandle& app, std::string_view command, std::string_view args_json,
                    contract::Responder::Sink answer) {
    lib::invoke_handler(app, command, args_json, contract::Responder(std::move(answer)));
  };
  hooks.run_event = lib::stop_room_on_exit;
  // WebKit's own storage lives in the launcher's data folder, never in a cache shared with
  // other programs.
  hooks.website_data_dir = []() -> std::optional<std::filesystem::path> {
    if (const lib::AppState* state = lib::registered_state())
      return state->paths.data_dir / "webkit";
    return std::nullopt;
  };

  auto shell = shell::Shell::build(generated_context(embedded_ui_files, embedded_script_hashes),
                                   std::move(hooks));
  if (!shell) {
    std::fprintf(stderr, "error while building Quorvan: %s\n", shell.error().c_str());
    std::fflush(stderr);
    _exit(1);
  }
  shell->run();
}

}  // namespace app
