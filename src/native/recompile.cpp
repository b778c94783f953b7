#include "native/recompile.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "base/owned.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "native/detail/content.hpp"
#include "native/detail/content_files.hpp"
#include "native/detail/image_state.hpp"
#include "native/detail/patch_stamp.hpp"
#include "native/detail/pipe_text.hpp"
#include "native/detail/progress_line.hpp"
#include "native/detail/sandbox.hpp"
#include "paths/file_ops.hpp"
#include "paths/manifest.hpp"
#include "process/at_exit.hpp"
#include "process/command_text.hpp"
#include "process/process.hpp"

namespace native {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSetupTool = "lumenforge-setup";
constexpr std::string_view kBaseFile = "base.nsp";
// Also for update 4.0.1: the runtime and the tool expect this one name.
constexpr std::string_view kUpdateFile = "update-3.0.4.nsp";
constexpr std::string_view kDlcFolder = "dlc";

std::string translated(std::string_view english) {
  return std::string(i18n::tr(english));
}

// Base, update and DLC packages into content/, DLC files the manifest no longer names out of
// content/dlc (other files there are the user's and stay).
std::expected<void, base::IoError> place_game_files(const fs::path& home,
                                                    const paths::Manifest& manifest) {
  const fs::path content = content_dir(home);
  if (auto ok = place_content_file(manifest.base, content / kBaseFile); !ok) return ok;
  if (auto ok = place_content_file(manifest.update, content / kUpdateFile); !ok) return ok;
  const fs::path dlc_folder = content / kDlcFolder;
  if (auto ok = paths::create_dir_all(dlc_folder); !ok) return ok;

  const std::vector<std::string> wanted = dlc_target_names(manifest.dlc);
  for (const fs::path& file : list_dlc_files(home)) {
    if (std::ranges::find(wanted, base::lossy_utf8(file.filename().native())) != wanted.end()) {
      continue;
    }
    // A file someone else removed meanwhile is as gone as it should be.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(base::IoError::from_errno(errno));
    }
  }
  for (const std::string& entry : manifest.dlc) {
    const auto name = content_file_name(entry);
    if (!name) continue;
    if (auto ok = place_content_file(entry, dlc_folder / *name); !ok) return ok;
  }
  return {};
}

process::SpawnSpec setup_tool_spec(const NativeRuntime& runtime, const settings::Settings& settings,
                                   const std::vector<std::string>& patches) {
  const fs::path content = content_dir(runtime.home);
  process::SpawnSpec spawn_spec;
  spawn_spec.program = runtime.root / kSetupTool;
  spawn_spec.cwd = runtime.root;
  spawn_spec.args = {
      "--base", (content / kBaseFile).string(), "--update",   (content / kUpdateFile).string(),
      "--keys", settings.paths.prodKeys,        "--firmware", settings.paths.firmware};
  for (const fs::path& dlc : list_dlc_files(runtime.home)) {
    spawn_spec.args.push_back("--dlc");
    spawn_spec.args.push_back(dlc.string());
  }
  for (const std::string& patch : patches) {
    spawn_spec.args.push_back("--patch");
    spawn_spec.args.push_back(patch);
  }
  spawn_spec.env = sandbox_env(runtime.home);
  // The tool leads a process group of its own, so that a cancel reaches every compiler it starts.
  // Outside the terminal's foreground group, a read of the terminal would stop it (SIGTTIN) where
  // neither its output nor a cancel could end it: its input is the null device.
  spawn_spec.stdin_mode = process::Stdin::Null;
  spawn_spec.stdout_mode = process::Output::Pipe;
  spawn_spec.stderr_mode = process::Output::Pipe;
  spawn_spec.own_process_group = true;
  // A tool left running after the launcher would still write the module folder when the next
  // start's preparation runs a second one there.
  spawn_spec.ends_with_launcher = true;
  return spawn_spec;
}

// Drains the tool's standard error on a thread of its own while the worker reads the standard
// output, so that neither pipe can fill and stall the tool. The thread is joined on every path,
// at the latest when the object goes. Unlike the backend's other threads it is owned and joined
// here instead of started detached (process::ThreadStart): its text is read after the join, and it
// must end with the run that owns the pipe. Its starter waits for it, so it is never held at a
// command's gate.
class StderrDrain {
 public:
  explicit StderrDrain(base::OwnedFd pipe) {
    try {
      thread_ =
          std::thread([this](base::OwnedFd fd) { text_ = read_pipe_to_string(std::move(fd)); },
                      std::move(pipe));
    } catch (const std::system_error&) {
      // No thread: the reason stays empty, and the pipe, closed with the thread's discarded
      // argument, makes a write to it fail in the tool instead of blocking it.
    }
  }
  StderrDrain(const StderrDrain&) = delete;
  StderrDrain& operator=(const StderrDrain&) = delete;
  ~StderrDrain() {
    if (thread_.joinable()) thread_.join();
  }

  // Waits for the end of the standard error and answers its text.
  std::string join() {
    if (thread_.joinable()) thread_.join();
    return std::move(text_);
  }

 private:
  std::string text_;
  std::thread thread_;
};

// Kills the tool and every process of its group, and reaps the tool.
void kill_tool(process::Child& tool) {
  if (!tool.kill_group(SIGKILL)) (void)tool.kill(SIGKILL);
  (void)tool.wait();
}

// The setup tool's command as the launcher log shows it (no secret is among its arguments).
std::string setup_log_line(const process::SpawnSpec& spawn_spec) {
  return "native setup: " + process::command_text(spawn_spec);
}

std::expected<void, std::string> run_setup_tool(const process::SpawnSpec& spawn_spec,
                                                const fs::path& module, std::string_view stamp,
                                                const std::atomic<bool>& cancel,
                                                const StepProgress& progress) {
  logs::log_line(setup_log_line(spawn_spec));
  auto tool = process::spawn(spawn_spec);
  // The launcher is ending and refused to start it.
  if (!tool && process::exit_begun()) return std::unexpected(translated("Cancelled"));
  if (!tool) return std::unexpected(std::string(kSetupTool) + ": " + tool.error().text());

  StderrDrain stderr_text(tool->take_stderr());
  {
    base::OwnedFd stdout_pipe = tool->take_stdout();
    LineReader lines(stdout_pipe.get());
    for (;;) {
      auto line = lines.next();
      if (!line || !*line) break;
      if (cancel.load()) {
        kill_tool(*tool);
        return std::unexpected(translated("Cancelled"));
      }
      // A line that is not text is skipped; the pipe stays open so that the tool can go on.
      if (!base::is_valid_utf8(**line)) continue;
      if (auto reported = parse_progress_line(**line)) {
        progress("running", std::move(reported->label), reported->progress);
      }
    }
  }

  const auto status = tool->wait();
  if (!status) {
    kill_tool(*tool);
    return std::unexpected(status.error().text());
  }
  const std::string reason(base::text::trim_unicode_space(stderr_text.join()));
  // The launcher's end killed it: like a cancel, that is no failure of the recompilation.
  if (status->signal && process::exit_begun()) return std::unexpected(translated("Cancelled"));
  if (status->success()) {
    // A stamp that cannot be written only makes the next run build again.
    (void)paths::write_whole_file(module / kStampFile, stamp);
    progress("done", translated("Game recompiled and verified"), 1.0);
    return {};
  }
  progress("error", reason, std::nullopt);
  return std::unexpected(
      i18n::fill(i18n::tr("Recompilation failed: {reason}"), {{"reason", reason}}));
}

}  // namespace

std::expected<void, std::string> recompile(const paths::DataLayout& layout,
                                           const settings::Settings& settings,
                                           const std::atomic<bool>& cancel,
                                           const StepProgress& progress) {
  auto runtime = locate_runtime(layout);
  if (!runtime) return std::unexpected(runtime.error());
  const auto manifest = paths::load_manifest(layout);
  if (!manifest) return std::unexpected(translated("The game files are not ready"));

  progress("running", translated("Game files into the engine's folder"), 0.0);
  if (auto placed = place_game_files(runtime->home, *manifest); !placed) {
    return std::unexpected(
        i18n::fill(i18n::tr("Game files not prepared for the Native engine: {e}"),
                   {{"e", placed.error().text()}}));
  }

  const std::vector<std::string> patches = active_patches(settings, manifest->update_version);
  const std::string stamp = patch_stamp(patches);
  const std::string engine_version = read_engine_version(runtime->root);
  const fs::path module = module_dir(runtime->home);
  if (image_up_to_date(module,
                       {engine_version, expected_update_label(manifest->update_version), stamp})) {
    progress("done", translated("Game already recompiled for this engine version"), 1.0);
    return {};
  }

  progress("running", translated("Translating the ARM64 code to C and compiling"), 0.0);
  return run_setup_tool(setup_tool_spec(*runtime, settings, patches), module, stamp, cancel,
                        progress);
}

}  // namespace native
