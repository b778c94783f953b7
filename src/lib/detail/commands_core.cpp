#include "lib/detail/commands_core.hpp"

#include <mutex>

#include "i18n/locale.hpp"
#include "i18n/tr.hpp"
#include "json/escape.hpp"
#include "lib/detail/args.hpp"
#include "logs/last_lines.hpp"
#include "logs/log_tail.hpp"
#include "logs/logs.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"

namespace lib::commands {

namespace {

constexpr std::size_t kLogTailLines = 200;
// How much of the end of a log is read: the log has no size limit, and 200 lines fit in it unless
// they are very long.
constexpr std::size_t kLogTailWindow = 1024 * 1024;

}  // namespace

Answer get_settings(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  settings::Settings copy;
  {
    std::lock_guard lock((*state)->settings.mutex);
    copy = settings::clone_settings((*state)->settings.value);
  }
  return settings::to_compact_json(copy);
}

Answer save_settings(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto record = arg_settings(request, "settings");
  if (!record) return std::unexpected(record.error());

  // The record is written as it arrived; the load-time fix-ups do not apply to a save.
  auto written = settings::write_settings((*state)->paths.settings_file, *record);
  if (!written) return std::unexpected(written.error().text());

  // The environment is read again, so a locale changed since start-up counts.
  i18n::SystemLocale locale = i18n::detect_system_locale();
  i18n::ITALIAN.store(i18n::wants_italian(record->ui.language, locale));

  {
    std::lock_guard lock((*state)->settings.mutex);
    (*state)->settings.value = std::move(*record);
  }
  return "null";
}

Answer read_log(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto which = arg_text(request, "which");
  if (!which) return std::unexpected(which.error());

  const paths::DataLayout& layout = (*state)->paths;
  std::filesystem::path file;
  if (*which == "engine") {
    file = layout.logs_dir / "engine.log";
  } else {
    file = logs::current_log_path().value_or(layout.logs_dir / "launcher.log");
  }
  std::string text = logs::read_log_tail(file, kLogTailWindow).value_or(std::string());
  return json::quote(logs::last_lines(text, kLogTailLines));
}

}  // namespace lib::commands
