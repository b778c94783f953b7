#include "engine/events.hpp"

#include "json/escape.hpp"
#include "json/writer.hpp"

namespace engine {

void emit_log_line(contract::AppHandle& app, std::string_view text) {
  app.emit(LOG, json::quote(text));
}

std::string exit_payload(std::optional<int> code, const std::optional<std::string>& message) {
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.key("code");
  w.number_or_null(code);
  w.key("message");
  w.string_or_null(message);
  w.end_object();
  return w.take();
}

}  // namespace engine
