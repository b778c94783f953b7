#include "native/launch.hpp"

#include <unistd.h>

#include "i18n/tr.hpp"
#include "native/detail/content.hpp"
#include "native/detail/overlay.hpp"
#include "native/detail/sandbox.hpp"
#include "paths/file_ops.hpp"
#include "paths/locators.hpp"

namespace native {

std::expected<NativeLaunch, std::string> prepare_launch(const paths::DataLayout& layout,
                                                        const settings::Settings& s) {
  auto runtime = locate_runtime(layout);
  if (!runtime) return std::unexpected(runtime.error());
  const std::filesystem::path& home = runtime->home;
  if (!paths::regular_file_exists(module_dir(home) / "librecompiled_image.so")) {
    return std::unexpected(std::string(
        i18n::tr("The game is not recompiled for the Native engine yet: run the preparation "
                 "again")));
  }

  const std::filesystem::path overlay = overlay_file(home);
  if (auto made = paths::create_dir_all(overlay.parent_path()); !made) {
    return std::unexpected(made.error().text());
  }
  std::vector<IniPair> pairs = parse_ini_pairs(paths::read_whole_file(overlay).value_or(""));
  for (const auto& [key, value] : overlay_values(s))
    upsert_pair(pairs, key, value);
  std::string text;
  for (const auto& [key, value] : pairs)
    text += key + "=" + value + "\n";
  if (auto written = paths::write_whole_file(overlay, text); !written) {
    return std::unexpected(written.error().text());
  }

  NativeLaunch launch;
  process::SpawnSpec& cmd = launch.command;
  const std::filesystem::path engine_dir = runtime->root / "engine";
  const std::filesystem::path content = content_dir(home);
  cmd.program = engine_dir / "mk8d-engine";
  cmd.cwd = engine_dir;
  cmd.args = {"--module-dir",     module_dir(home).string(),
              "--content-base",   (content / "base.nsp").string(),
              "--content-update", (content / "update-3.0.4.nsp").string()};
  for (const std::filesystem::path& dlc : list_dlc_files(home)) {
    cmd.args.push_back("--content-dlc");
    cmd.args.push_back(dlc.string());
  }
  if (s.display.fullscreen) cmd.args.push_back("-f");
  cmd.env = {{"LUMENFORGE_NATIVE_GPU", "native"},
             {"LUMENFORGE_NATIVE_HEIGHT", std::to_string(s.display.outputHeight)},
             {"SUYU_CMD_PERF_SAMPLE", "1"}};
  for (EnvEntry& entry : sandbox_env(home))
    cmd.env.push_back(std::move(entry));
  cmd.stdin_mode = process::Stdin::Null;
  cmd.stdout_mode = process::Output::Pipe;
  cmd.stderr_mode = process::Output::Pipe;
  cmd.kill_on_drop = true;

  // The old log goes before the start, so the monitor never reads a previous run's lines.
  launch.log_file = log_file(home);
  (void)::unlink(launch.log_file.c_str());
  return launch;
}

}  // namespace native
