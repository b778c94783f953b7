#include "prepare/detail/engine_steps.hpp"

#include "components/native_engine.hpp"
#include "corvalis/data_dir.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "native/recompile.hpp"
#include "paths/data_layout.hpp"
#include "paths/locators.hpp"
#include "paths/manifest.hpp"
#include "prepare/detail/step_events.hpp"

namespace prepare {

namespace {

constexpr std::string_view kNativeEngine = "native-engine";
constexpr std::string_view kDlss = "dlss";
constexpr std::string_view kOnlineEngine = "online-engine";
constexpr std::string_view kOnline = "online";

// The runtime's root, reported as the "native-engine" step. The detail says whether it was there
// before this step looked again; nothing is downloaded either way.
std::expected<void, std::string> native_engine_step(contract::AppHandle& app,
                                                    const paths::DataLayout& layout,
                                                    std::string_view label) {
  emit_step(app, kNativeEngine, label, "running", std::nullopt, 0.0);
  const bool found_first = paths::find_native_engine(layout).has_value();
  auto root = components::ensure_native_engine(layout);
  if (!root) {
    emit_step(app, kNativeEngine, label, "error", root.error(), std::nullopt);
    return std::unexpected(root.error());
  }
  std::string detail =
      found_first ? i18n::fill(i18n::tr("Already here ({path})"), {{"path", path_text(*root)}})
                  : i18n::fill(i18n::tr("Lumenforge v{version} downloaded from GitHub"),
                               {{"version", paths::kNativeVersion}});
  emit_step(app, kNativeEngine, label, "done", std::move(detail), 1.0);
  return {};
}

// The DLSS plugin is set up by hand on Linux: the step always ends in "error" with the
// explanation, and the run goes on.
void dlss_step(contract::AppHandle& app, std::string_view label) {
  emit_step(app, kDlss, label, "running", std::nullopt, 0.0);
  const std::string how = std::string(
      i18n::tr("On Linux the DLSS plugin is set up with plugins/dlss/install-linux.sh from "
               "Lumenforge"));
  logs::log_line("DLSS setup failed: " + how);
  emit_step(app, kDlss, label, "error",
            i18n::fill(i18n::tr("{e}. The game still works with FSR."), {{"e", how}}),
            std::nullopt);
}

}  // namespace

components::StepCallback online_engine_progress(contract::AppHandle& app, std::string label) {
  return [&app, label = std::move(label)](std::optional<std::string> detail,
                                          std::optional<double> progress) {
    emit_step(app, kOnlineEngine, label, "running", std::move(detail), progress);
  };
}

std::expected<void, std::string> native_steps(contract::AppHandle& app,
                                              const paths::DataLayout& layout,
                                              const settings::Settings& settings,
                                              const std::atomic<bool>& cancel) {
  const std::string engine_label(i18n::tr("Native engine"));
  const std::string dlss_label(i18n::tr("NVIDIA DLSS for this PC"));
  const bool dlss = settings.native.dlss;
  emit_step(app, kNativeEngine, engine_label, "pending", std::nullopt, std::nullopt);
  emit_step(app, "native", i18n::tr("Recompiling the game (Native engine)"), "pending",
            std::nullopt, std::nullopt);
  if (dlss) emit_step(app, kDlss, dlss_label, "pending", std::nullopt, std::nullopt);

  if (auto found = native_engine_step(app, layout, engine_label); !found) return found;

  // The recompilation reports the "native" step itself, its failure included; an announced
  // "dlss" step then stays pending.
  auto recompiled =
      native::recompile(layout, settings, cancel,
                        [&app](std::string_view state, std::optional<std::string> detail,
                               std::optional<double> progress) {
                          recompile_progress(app, state, std::move(detail), progress);
                        });
  if (!recompiled) return recompiled;

  if (dlss) dlss_step(app, dlss_label);
  return {};
}

std::expected<void, std::string> online_steps(contract::AppHandle& app,
                                              const paths::DataLayout& layout,
                                              const std::atomic<bool>& cancel,
                                              const components::CorvalisInstallOptions& options) {
  const std::string engine_label(i18n::tr("Ryujinx Corvalis"));
  emit_step(app, kOnlineEngine, engine_label, "running", std::nullopt, 0.0);
  auto installed = components::install_corvalis(layout, online_engine_progress(app, engine_label),
                                                cancel, options);
  if (!installed) {
    emit_step(app, kOnlineEngine, engine_label, "error", installed.error(), std::nullopt);
    return std::unexpected(installed.error());
  }
  emit_step(app, kOnlineEngine, engine_label, "done", path_text(*installed), 1.0);

  const std::optional<paths::Manifest> manifest = paths::load_manifest(layout);
  if (!manifest) return std::unexpected(std::string(i18n::tr("The game files are not ready")));

  const std::string data_label(i18n::tr("Game, keys and firmware for Ryujinx Corvalis"));
  emit_step(app, kOnline, data_label, "running", std::nullopt, std::nullopt);
  if (auto filled = corvalis::setup_data_dir(layout, *manifest); !filled) {
    emit_step(app, kOnline, data_label, "error", filled.error(), std::nullopt);
    return filled;
  }
  emit_step(app, kOnline, data_label, "done", std::nullopt, 1.0);
  return {};
}

}  // namespace prepare
