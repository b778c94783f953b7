#pragma once

// The launcher's command interface without a window: a handle that drops its events, and one
// command's answer through the dispatcher. Test programs that use it link qv_lib.

#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "lib/lib.hpp"

namespace testing_support {

// An application handle for tests that look at answers, files and processes, not at events.
class NoWindow final : public contract::AppHandle {
 public:
  void emit(std::string_view, std::string) override {}
  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }
};

// Runs `command` through the dispatcher and waits for its answer (20 s at most): its JSON, or
// "error: " and its text, or "<no answer>".
inline std::string answer_of(contract::AppHandle& app, std::string_view command,
                             std::string_view args_json = "{}") {
  auto answer = std::make_shared<std::promise<std::string>>();
  auto future = answer->get_future();
  lib::invoke_handler(app, command, args_json,
                      contract::Responder([answer](contract::CommandResult r) {
                        answer->set_value(r.ok ? r.text : "error: " + r.text);
                      }));
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "<no answer>";
  return future.get();
}

}  // namespace testing_support
