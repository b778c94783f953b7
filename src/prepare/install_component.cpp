#include "prepare/install_component.hpp"

#include "components/native_engine.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "paths/locators.hpp"
#include "prepare/detail/engine_steps.hpp"
#include "prepare/detail/step_events.hpp"

namespace prepare {

namespace {

using Outcome = std::expected<void, std::string>;

// A step that runs from "running" at 0 to "done" with a path or to "error" with the message.
class InstallStep {
 public:
  InstallStep(contract::AppHandle& app, std::string_view id, std::string_view english_label)
      : app_(app), id_(id), label_(i18n::tr(english_label)) {}

  const std::string& label() const { return label_; }
  void running() const { emit_step(app_, id_, label_, "running", std::nullopt, 0.0); }
  Outcome finish(const std::expected<std::filesystem::path, std::string>& result) const {
    if (!result) return fail(result.error());
    emit_step(app_, id_, label_, "done", path_text(*result), 1.0);
    return {};
  }
  Outcome fail(const std::string& message) const {
    emit_step(app_, id_, label_, "error", message, std::nullopt);
    return std::unexpected(message);
  }

 private:
  contract::AppHandle& app_;
  std::string_view id_;
  std::string label_;
};

Outcome install_native(contract::AppHandle& app, const paths::DataLayout& layout) {
  const InstallStep step(app, "native-engine", "Native engine");
  step.running();
  return step.finish(components::ensure_native_engine(layout));
}

Outcome install_online(contract::AppHandle& app, const paths::DataLayout& layout,
                       const std::atomic<bool>& cancel,
                       const components::CorvalisInstallOptions& options) {
  const InstallStep step(app, "online-engine", "Ryujinx Corvalis");
  step.running();
  return step.finish(components::install_corvalis(layout, online_engine_progress(app, step.label()),
                                                  cancel, options));
}

// Nothing is installed: on Linux the user sets the plugin up with the runtime's own script.
Outcome install_dlss(contract::AppHandle& app, const paths::DataLayout& layout) {
  if (!paths::find_native_engine(layout)) {
    return std::unexpected(std::string(i18n::tr("The Native engine comes first")));
  }
  const InstallStep step(app, "dlss", "NVIDIA DLSS for this PC");
  step.running();
  return step.fail(std::string(i18n::tr(
      "On Linux the DLSS plugin is set up with plugins/dlss/install-linux.sh from Lumenforge")));
}

}  // namespace

std::expected<void, std::string> install_component(
    contract::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
    const std::shared_ptr<std::atomic<bool>>& cancel) {
  return install_component_with(app, layout, name, cancel, components::CorvalisInstallOptions{});
}

std::expected<void, std::string> install_component_with(
    contract::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
    const std::shared_ptr<std::atomic<bool>>& cancel,
    const components::CorvalisInstallOptions& options) {
  if (name == "native") return install_native(app, layout);
  if (name == "online") return install_online(app, layout, *cancel, options);
  if (name == "dlss") return install_dlss(app, layout);
  return std::unexpected(i18n::fill(i18n::tr("Unknown component: {name}"), {{"name", name}}));
}

}  // namespace prepare
