#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_handle.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

namespace lib {

// The bodies of the preparation and of a component installation that the workers run. They are
// the pipeline's own functions; tests put slow or scripted ones in their place to observe the
// busy flag. Set them before a worker starts.
struct WorkerBodies {
  std::function<std::expected<void, std::string>(AppHandle&, const paths::DataLayout&,
                                                 const settings::Settings&,
                                                 const std::shared_ptr<std::atomic<bool>>&)>
      prepare_run;
  std::function<std::expected<void, std::string>(AppHandle&, const paths::DataLayout&,
                                                 std::string_view,
                                                 const std::shared_ptr<std::atomic<bool>>&)>
      component_install;
};

// The bodies in use; by default `prepare::run` and `components::install`.
WorkerBodies& worker_bodies();

// Worker thread. Runs the preparation with its own copies, then clears the busy flag of the
// registered state, then emits `prepare://done`: {"ok":true} or {"message":<error>,"ok":false}.
void prepare_worker(AppHandle& app, paths::DataLayout layout, settings::Settings settings,
                    std::shared_ptr<std::atomic<bool>> cancel);

// Worker thread. Installs the component `name`, then clears the busy flag, then emits
// `component://done`: {"name":<name>,"ok":true} or {"message":<error>,"name":<name>,"ok":false}.
void install_component_worker(AppHandle& app, paths::DataLayout layout, std::string name,
                              std::shared_ptr<std::atomic<bool>> cancel);

// Main thread. Starts `body` on a new thread that nobody waits for. A thread that cannot be
// started is a fatal fault of the process; the busy flag is cleared first. Started from a
// command's body, `body` waits until that command has answered (AnswerGate).
void start_worker_thread(std::function<void()> body, std::atomic<bool>& busy_flag);

}  // namespace lib
