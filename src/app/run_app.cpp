#include "app/run_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "app/embedded_ui.hpp"
#include "app/generated_context.hpp"
#include "lib/instance.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "shell/shell.hpp"

namespace app {

void run_app() {
  shell::AppContext context = generated_context(embedded_ui_files, embedded_script_hashes);
  shell::Hooks hooks;
  // One launcher per data folder: a second start on the same session bus meets the first through
  // the folder's application id; any other (no bus, another bus, qv-dev) meets the folder's lock,
  // taken before anything is written into the folder.
  hooks.application_id = lib::application_id(context.identifier, lib::StartupEnv::from_process());
  hooks.claim = []() -> std::expected<void, shell::Refusal> {
    auto claimed = lib::claim_data_folder(lib::StartupEnv::from_process());
    if (!claimed) return std::unexpected(shell::Refusal{claimed.error().text, true});
    return {};
  };
  hooks.setup = [](contract::AppHandle& app) {
    return lib::setup_app(app, lib::StartupEnv::from_process());
  };
  hooks.invoke = [](contract::AppHandle& app, std::string_view command, std::string_view args_json,
                    contract::Responder::Sink answer) {
    lib::invoke_handler(app, command, args_json, contract::Responder(std::move(answer)));
  };
  hooks.run_event = lib::on_run_event;
  hooks.refusal_heading = lib::refusal_heading;
  hooks.page_ended = lib::log_page_ended;
  hooks.page_lost_heading = lib::page_lost_heading;
  hooks.page_lost_text = lib::page_lost_text;
  // WebKit's own storage lives in the launcher's data folder, never in a cache shared with
  // other programs.
  hooks.website_data_dir = []() -> std::optional<std::filesystem::path> {
    if (const lib::AppState* state = lib::registered_state())
      return state->paths.data_dir / "webkit";
    return std::nullopt;
  };

  auto shell = shell::Shell::build(std::move(context), std::move(hooks));
  if (!shell) {
    std::fprintf(stderr, "error while building Quorvan: %s\n", shell.error().c_str());
    std::fflush(stderr);
    _exit(1);
  }
  shell->run();
}

}  // namespace app
