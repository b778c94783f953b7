#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"

// The three events through which the page follows an engine run.
namespace engine {

// A structured report of the engine, or one of the launcher's own objects (any JSON value).
inline constexpr std::string_view kEvent = "engine://event";
// One line of the engine's output, as a JSON string.
inline constexpr std::string_view kLog = "engine://log";
// The end of the run: {"code": int|null, "message": text|null}.
inline constexpr std::string_view kExit = "engine://exit";

// Any thread. Emits `text` as one engine://log event. Never blocks: the handle queues it.
void emit_log_line(contract::AppHandle& app, std::string_view text);

// Any thread. The payload of engine://exit, both keys always present, `code` first.
std::string exit_payload(std::optional<int> code, const std::optional<std::string>& message);

}  // namespace engine
