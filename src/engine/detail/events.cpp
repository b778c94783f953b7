#include "engine/detail/events.hpp"

#include "json/escape.hpp"
#include "json/record.hpp"

namespace engine {

void emit_log_line(contract::AppHandle& app, std::string_view text) {
  app.emit(kLog, json::quote(text));
}

namespace {

struct ExitPayload {
  std::optional<int> code;
  std::optional<std::string> message;
};

constexpr auto json_record(json::Tag<ExitPayload>) {
  return json::record<ExitPayload>("ExitPayload", json::Missing::Fail,
                                   json::Field{"code", &ExitPayload::code},
                                   json::Field{"message", &ExitPayload::message});
}

}  // namespace

std::string exit_payload(std::optional<int> code, const std::optional<std::string>& message) {
  return json::to_json(ExitPayload{code, message}, json::Style::Compact);
}

}  // namespace engine
