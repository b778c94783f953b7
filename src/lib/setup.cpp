#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "i18n/locale.hpp"
#include "i18n/tr.hpp"
#include "lib/app_state.hpp"
#include "lib/detail/debug_path.hpp"
#include "lib/instance.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "logs/logs.hpp"
#include "paths/abandoned_temporaries.hpp"
#include "paths/base_dirs.hpp"
#include "paths/locators.hpp"
#include "paths/resolve.hpp"
#include "process/at_exit.hpp"
#include "settings/settings_file.hpp"

namespace lib {

namespace {

// The start-up locations line, each path in its debug rendering.
std::string locations_line(const paths::DataLayout& layout,
                           const std::optional<std::filesystem::path>& native_root) {
  std::string line = "data=" + debug_rendering(layout.data_dir);
  line += " compat=" + debug_rendering(layout.compat_engine_dir);
  line += " native=" + debug_rendering(native_root);
  line += " dlss-src=" + debug_rendering(layout.dlss_plugin_src);
  line += " font=" + debug_rendering(layout.font_file);
  return line;
}

}  // namespace

std::expected<void, std::string> setup_app(contract::AppHandle& /*app*/, const StartupEnv& env) {
  // Every environment lookup of start-up goes through the one seam that env carries.
  const sysenv::Lookup lookup = env.lookup();

  paths::DataLayout layout = paths::resolve_paths(env.resource_dir, lookup, env.exe_path);

  // A folder that cannot be created ends start-up before the log exists, so nothing is logged.
  // The message is worded in the language of the folder's settings, read without writing.
  if (auto created = paths::create_base_dirs(layout); !created) {
    use_folder_language(lookup, layout.settings_file);
    return std::unexpected(created.error().text());
  }

  logs::init_log(layout.logs_dir / "launcher.log");
  std::optional<std::filesystem::path> native_root = paths::find_native_engine(layout);
  logs::log_line(locations_line(layout, native_root));
  // Why the claim found no lock to take, said once the log can hold it.
  if (std::optional<std::string> note = unlocked_note(layout.data_dir)) logs::log_line(*note);
  // What writers cut short by the end of an earlier launcher left (a download, a conversion, a
  // save killed mid-way, or the window closed with _exit) goes now, with the folder's lock held
  // and before any command can start a writer of this one. Without the folder's lock a file
  // that cannot be locked is left alone, so nothing another process is writing is taken; where
  // the file system cannot lock at all, one not written for an hour goes.
  paths::remove_abandoned_temporaries(layout);

  settings::Settings loaded = settings::load_settings(layout.settings_file);
  i18n::SystemLocale locale = i18n::detect_system_locale(lookup);
  i18n::ITALIAN.store(i18n::wants_italian(loaded.ui.language, locale));

  register_state(make_app_state(std::move(layout), std::move(loaded)));
  return {};
}

void end_work_on_exit(contract::RunEvent event) {
  if (event != contract::RunEvent::Exit) return;
  const std::size_t ended = process::end_children_at_exit();
  if (ended > 0) {
    logs::log_line("programs of the running work ended on exit: " + std::to_string(ended));
  }
}

void stop_room_on_exit(contract::RunEvent event) {
  if (event != contract::RunEvent::Exit) return;
  AppState* state = registered_state();
  if (state == nullptr) return;
  // A host or stop that holds the room right now keeps it; exit never waits for it.
  std::unique_lock lock(state->room.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::optional<online::HostedRoom> room = std::exchange(state->room.value, std::nullopt);
  if (!room) return;
  online::stop_room(std::move(*room));
  logs::log_line("room stopped on exit");
}

void on_run_event(contract::RunEvent event) {
  // The work's programs first: their wait is short, and the room's stop may take longer.
  end_work_on_exit(event);
  stop_room_on_exit(event);
}

}  // namespace lib
