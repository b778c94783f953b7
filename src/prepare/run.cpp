#include "prepare/run.hpp"

#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/temp_file.hpp"
#include "eden/sdl2_config.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "nx/ncz_convert.hpp"
#include "nx/package.hpp"
#include "paths/base_dirs.hpp"
#include "paths/manifest.hpp"
#include "prepare/content_names.hpp"
#include "prepare/detail/copy_file.hpp"
#include "prepare/detail/engine_steps.hpp"
#include "prepare/detail/firmware.hpp"
#include "prepare/detail/step_events.hpp"

namespace prepare {

namespace {

using Outcome = std::expected<void, std::string>;

// The six common steps in the order they run and are announced; labels are catalogue texts.
struct StepName {
  std::string_view id;
  std::string_view label;
};
constexpr StepName kKeys{"keys", "Copying the keys"};
constexpr StepName kFirmware{"firmware", "Installing the firmware"};
constexpr StepName kBase{"base", "Base game to NSP"};
constexpr StepName kUpdate{"update", "Update to NSP"};
constexpr StepName kDlc{"dlc", "Extra content"};
constexpr StepName kConfig{"config", "Configuring the engine"};
constexpr StepName kCommonSteps[] = {kKeys, kFirmware, kBase, kUpdate, kDlc, kConfig};

// One step's id and translated label, and its events.
class Step {
 public:
  Step(contract::AppHandle& app, StepName name)
      : app_(app), id_(name.id), label_(i18n::tr(name.label)) {}

  std::string_view label() const { return label_; }
  void running(std::optional<double> progress) const {
    emit_step(app_, id_, label_, "running", std::nullopt, progress);
  }
  void skipped(std::string detail) const {
    emit_step(app_, id_, label_, "skipped", std::move(detail), std::nullopt);
  }
  void done(std::string detail) const {
    emit_step(app_, id_, label_, "done", std::move(detail), 1.0);
  }
  void done() const { emit_step(app_, id_, label_, "done", std::nullopt, 1.0); }
  std::unexpected<std::string> fail(std::string message) const {
    return std::unexpected(report_step_failure(app_, id_, label_, std::move(message)));
  }

 private:
  contract::AppHandle& app_;
  std::string_view id_;
  std::string_view label_;
};

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A failed key copy's detail: the file is named in either text.
std::string copy_failure(const base::IoError& error, std::string_view file) {
  if (base::held_elsewhere(error)) {
    return i18n::fill(i18n::tr("{file} is being written by another process"), {{"file", file}});
  }
  return error.text();
}

Outcome copy_keys(contract::AppHandle& app, const paths::DataLayout& layout,
                  const settings::Paths& paths) {
  const Step step(app, kKeys);
  step.running(std::nullopt);
  const std::filesystem::path keys_dir = layout.compat_dir / "keys";
  if (auto ok = prepare::copy_file(paths.prodKeys, keys_dir / "prod.keys"); !ok) {
    return step.fail(copy_failure(ok.error(), "prod.keys"));
  }
  std::string copied = "prod.keys";
  // Title keys are optional: anything but a regular file is passed over, and the copy of an
  // earlier run stays.
  if (!paths.titleKeys.empty() && is_regular_file(paths.titleKeys)) {
    if (auto ok = prepare::copy_file(paths.titleKeys, keys_dir / "title.keys"); !ok) {
      return step.fail(copy_failure(ok.error(), "title.keys"));
    }
    copied += ", title.keys";
  }
  step.done(i18n::fill(i18n::tr("Copied {files}"), {{"files", copied}}));
  return {};
}

Outcome install_firmware_step(contract::AppHandle& app, const paths::DataLayout& layout,
                              const settings::Paths& paths, const std::atomic<bool>& cancel) {
  const Step step(app, kFirmware);
  auto detail = install_firmware(app, step.label(), layout.compat_dir, paths.firmware, cancel);
  if (!detail) return step.fail(detail.error());
  step.done(*detail);
  return {};
}

std::expected<std::filesystem::path, std::string> convert(contract::AppHandle& app,
                                                          const Step& step, std::string_view id,
                                                          const std::filesystem::path& source,
                                                          const std::filesystem::path& out_dir,
                                                          const std::string& out_name,
                                                          const std::atomic<bool>& cancel) {
  // Made at the start of each package, so the first progress event of each comes 200 ms in.
  ConversionProgress progress = conversion_progress(app, id, step.label());
  return nx::ncz::convert_to_nsp(
      source, out_dir, out_name,
      [&progress](std::uint64_t done, std::uint64_t total, std::string_view entry) {
        progress(done, total, entry);
      },
      cancel, logs::log_line);
}

// A converted package and the version its inspection reported.
struct Converted {
  std::filesystem::path output;
  std::uint32_t version = 0;
};

// The steps "base" and "update": inspect, then convert into `out_dir` as "<prefix><label>.nsp".
std::expected<Converted, std::string> convert_package(contract::AppHandle& app, StepName name,
                                                      const std::string& source,
                                                      const std::filesystem::path& out_dir,
                                                      std::string_view prefix,
                                                      const std::atomic<bool>& cancel) {
  const Step step(app, name);
  auto info = nx::package::inspect(source);
  if (!info) return step.fail(info.error().text());
  step.running(0.0);
  const std::string out_name = std::string(prefix) + version_label(info->version) + ".nsp";
  auto output = convert(app, step, name.id, source, out_dir, out_name, cancel);
  if (!output) return step.fail(output.error());
  step.done(path_text(*output));
  return Converted{*output, info->version};
}

std::expected<std::vector<std::filesystem::path>, std::string> convert_dlc(
    contract::AppHandle& app, const paths::DataLayout& layout, const settings::Paths& paths,
    const std::atomic<bool>& cancel) {
  const Step step(app, kDlc);
  if (paths.dlc.empty()) {
    step.skipped(std::string(i18n::tr("No DLC")));
    return std::vector<std::filesystem::path>{};
  }
  step.running(std::nullopt);
  std::vector<std::filesystem::path> outputs;
  for (std::size_t i = 0; i < paths.dlc.size(); ++i) {
    const std::filesystem::path source = paths.dlc[i];
    auto output =
        convert(app, step, kDlc.id, source, layout.updates_dir, dlc_output_name(i, source), cancel);
    if (!output) return step.fail(output.error());
    outputs.push_back(std::move(*output));
  }
  step.done(i18n::fill(i18n::tr("{n} packages"), {{"n", std::to_string(outputs.size())}}));
  return outputs;
}

Outcome configure(contract::AppHandle& app, const paths::DataLayout& layout,
                  const settings::Settings& settings, const paths::Manifest& manifest) {
  const Step step(app, kConfig);
  step.running(std::nullopt);
  // Written whatever the engine: the Emulator engine is also what joins online rooms.
  if (auto ok = eden::write_sdl2_config(layout.compat_dir, settings); !ok) {
    return step.fail(ok.error().text());
  }
  if (auto ok = paths::save_manifest(manifest, layout.content_dir); !ok) {
    return step.fail(ok.error().text());
  }
  step.done();
  return {};
}

// The engine's own steps; the Emulator engine needs none.
Outcome engine_steps(contract::AppHandle& app, const paths::DataLayout& layout,
                     const settings::Settings& settings, const std::atomic<bool>& cancel) {
  switch (settings.engine) {
    case settings::Engine::Compat:
      return {};
    case settings::Engine::Native:
      return native_steps(app, layout, settings, cancel);
    case settings::Engine::Online:
      return online_steps(app, layout, cancel);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> run(contract::AppHandle& app, const paths::DataLayout& layout,
                                     const settings::Settings& settings,
                                     const std::shared_ptr<std::atomic<bool>>& cancel) {
  if (auto ok = paths::create_base_dirs(layout); !ok) return std::unexpected(ok.error().text());
  // Before this run's own conversions start, so none of their files can be taken for abandoned.
  remove_abandoned_conversions(layout);
  for (const StepName& name : kCommonSteps) {
    emit_step(app, name.id, i18n::tr(name.label), "pending", std::nullopt, std::nullopt);
  }
  const settings::Paths& paths = settings.paths;
  if (auto ok = copy_keys(app, layout, paths); !ok) return ok;
  if (auto ok = install_firmware_step(app, layout, paths, *cancel); !ok) return ok;
  auto base = convert_package(app, kBase, paths.base, layout.base_dir, "base-", *cancel);
  if (!base) return std::unexpected(base.error());
  auto update = convert_package(app, kUpdate, paths.update, layout.updates_dir, "update-", *cancel);
  if (!update) return std::unexpected(update.error());
  auto dlc = convert_dlc(app, layout, paths, *cancel);
  if (!dlc) return std::unexpected(dlc.error());

  std::vector<std::filesystem::path> kept_updates = *dlc;
  kept_updates.insert(kept_updates.begin(), update->output);
  remove_stale_content(layout.updates_dir, kept_updates);
  remove_stale_content(layout.base_dir, std::span(&base->output, 1));

  paths::Manifest manifest{path_text(base->output), path_text(update->output), {}, update->version};
  for (const auto& output : *dlc)
    manifest.dlc.push_back(path_text(output));
  if (auto ok = configure(app, layout, settings, manifest); !ok) return ok;
  return engine_steps(app, layout, settings, *cancel);
}

}  // namespace prepare
