#include "engine/launch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "base/file_io.hpp"
#include "corvalis/command.hpp"
#include "corvalis/data_dir.hpp"
#include "eden/sdl2_config.hpp"
#include "engine/detail/events.hpp"
#include "engine/detail/lossless.hpp"
#include "engine/detail/split_screen.hpp"
#include "engine/pump.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "native/exit_signal.hpp"
#include "native/launch.hpp"
#include "paths/locators.hpp"
#include "paths/manifest.hpp"
#include "process/command_text.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;
using settings::Engine;

// The engine's command and what the launch needs to know about it.
struct EngineCommand {
  process::SpawnSpec spawn_spec;
  // The Native runtime's own log, followed by the monitor and tailed after the run.
  std::optional<fs::path> runtime_log;
  // The join argument that carries the room password, and its masked form for the log.
  std::string secret_arg;
  std::string masked_arg;
};

using EngineCommandOrError = std::expected<EngineCommand, std::string>;

std::string_view display_name(Engine kind) {
  switch (kind) {
    case Engine::Native:
      return "Native";
    case Engine::Compat:
      return "Compat";
    case Engine::Online:
      return "Online";
  }
  return "Compat";
}

std::string with_error(std::string_view english, const std::string& e) {
  return i18n::fill(i18n::tr(english), {{"e", e}});
}

EngineCommandOrError compat_command(contract::AppHandle& app, const paths::DataLayout& layout,
                                    const settings::Settings& s, const paths::Manifest& manifest,
                                    const std::optional<RoomTarget>& room,
                                    const LaunchOptions& options) {
  if (!layout.compat_engine_dir) {
    return std::unexpected(std::string(i18n::tr("Emulator engine not found")));
  }
  const fs::path& dir = *layout.compat_engine_dir;
  if (auto written = eden::write_sdl2_config(layout.compat_dir, s); !written) {
    return std::unexpected(with_error("Configuration not written: {e}", written.error().text()));
  }
  if (auto patched = apply_split_screen_patch(layout, s.controls.split60, manifest.update_version);
      !patched) {
    return std::unexpected(
        with_error("Split-screen patch not applied: {e}", patched.error().text()));
  }
  if (auto warning = prepare_lossless(layout, s, options.env)) {
    logs::log_line(*warning);
    emit_log_line(app, *warning);
  }

  EngineCommand command;
  process::SpawnSpec& spawn_spec = command.spawn_spec;
  spawn_spec.program = dir / "quorvan-engine";
  spawn_spec.cwd = dir;
  spawn_spec.env = {
      {"QUORVAN_USER_DIR", layout.compat_dir.string()},
      {"QUORVAN_CONTENT_DIRS", layout.updates_dir.string()},
      {"QUORVAN_TELEMETRY", "1"},
      {"QUORVAN_GAME_VERSION", game_version_label(manifest.update_version)},
      {"QUORVAN_PLAYERS", std::to_string(std::clamp<std::uint32_t>(s.controls.players, 1, 8))},
      {"QUORVAN_LANGUAGE", i18n::ITALIAN ? "it" : "en"},
  };
  if (layout.font_file)
    spawn_spec.env.emplace_back("QUORVAN_OVERLAY_FONT", layout.font_file->string());

  if (s.display.fullscreen) spawn_spec.args.emplace_back("-f");
  if (room) {
    const std::string& name = s.online.nickname;
    if (!is_valid_driver_name(name)) {
      return std::unexpected(std::string(
          i18n::tr("Invalid driver name (4-20 characters: letters, digits, space, . _ -)")));
    }
    spawn_spec.args.emplace_back("-m");
    spawn_spec.args.push_back(multiplayer_target(name, *room));
    if (!room->password.empty()) {
      command.secret_arg = spawn_spec.args.back();
      RoomTarget masked = *room;
      masked.password = "***";
      command.masked_arg = multiplayer_target(name, masked);
    }
  }
  spawn_spec.args.push_back(manifest.base);
  return command;
}

EngineCommandOrError native_command(const paths::DataLayout& layout, const settings::Settings& s) {
  auto prepared = native::prepare_launch(layout, s);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  EngineCommand command;
  command.spawn_spec = std::move(prepared->command);
  command.runtime_log = std::move(prepared->log_file);
  return command;
}

EngineCommandOrError online_command(const paths::DataLayout& layout, const settings::Settings& s,
                                    const paths::Manifest& manifest) {
  const auto install = paths::find_online_engine(layout);
  if (!install) {
    return std::unexpected(std::string(
        i18n::tr("Ryujinx Corvalis is not on this PC yet: set it up from the Online page")));
  }
  if (auto laid_out = corvalis::setup_data_dir(layout, manifest); !laid_out) {
    return std::unexpected(std::move(laid_out.error()));
  }
  EngineCommand command;
  command.spawn_spec = corvalis::build_command(*install, layout, s, manifest.base);
  return command;
}

// Creates engine.log afresh, empty: whatever sat at its name (a link, a FIFO) is replaced, never
// written through. A failure only means the pumps will not find it either.
void empty_engine_log(const fs::path& engine_log) {
  auto fd = base::create_new_file(engine_log, 0666);
  if (fd) ::close(*fd);
}

}  // namespace

std::expected<StopSender, std::string> launch_engine(contract::AppHandle& app,
                                                     const paths::DataLayout& layout,
                                                     const settings::Settings& s,
                                                     const std::optional<RoomTarget>& room,
                                                     const LaunchOptions& options) {
  const auto manifest = paths::load_manifest(layout);
  if (!manifest) {
    return std::unexpected(
        std::string(i18n::tr("The game is not prepared yet: run the preparation again")));
  }
  if (room && s.engine != Engine::Compat) {
    return std::unexpected(
        std::string(i18n::tr("Online rooms are only available with the Emulator engine")));
  }

  EngineCommandOrError command =
      s.engine == Engine::Compat   ? compat_command(app, layout, s, *manifest, room, options)
      : s.engine == Engine::Native ? native_command(layout, s)
                                   : online_command(layout, s, *manifest);
  if (!command) return std::unexpected(std::move(command.error()));
  process::SpawnSpec& spawn_spec = command->spawn_spec;
  spawn_spec.stdin_mode = process::Stdin::Null;
  spawn_spec.stdout_mode = process::Output::Pipe;
  spawn_spec.stderr_mode = process::Output::Pipe;
  spawn_spec.kill_on_drop = true;

  // Rendered from a copy whose join argument is masked: escaping cannot bring the password back.
  const std::string text = process::command_text(
      process::masked_copy(spawn_spec, command->secret_arg, command->masked_arg));
  logs::log_line("launch " + std::string(display_name(s.engine)) + ": " + text);

  auto child = process::spawn(spawn_spec);
  if (!child)
    return std::unexpected(with_error("The engine did not start: {e}", child.error().text()));

  const fs::path engine_log = layout.logs_dir / "engine.log";
  empty_engine_log(engine_log);
  start_pump(app, child->take_stdout(), engine_log, options.start_thread);
  start_pump(app, child->take_stderr(), engine_log, options.start_thread);

  std::optional<native::ExitSender> exit_tx;
  if (command->runtime_log) {
    auto [tx, rx] = native::make_exit_signal();
    exit_tx = std::move(tx);
    native::start_monitor(app, *command->runtime_log, std::move(rx), options.monitor,
                          options.start_thread);
  }
  if (s.engine == Engine::Online) {
    app.emit(kEvent, R"({"engine":"ryujinx-corvalis","t":"hello"})");
    app.emit(kEvent, R"({"program_id":"0100152000022000","t":"running"})");
  }

  auto [stop_tx, stop_rx] = make_stop_request();
  const auto start = std::chrono::steady_clock::now();
  start_watcher(std::move(*child), std::move(stop_rx), std::move(exit_tx), command->runtime_log,
                engine_log, start, app, options.watch, options.start_thread);
  return std::move(stop_tx);
}

}  // namespace engine
