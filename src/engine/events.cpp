#include "engine/events.hpp"

#include "json/escape.hpp"
#include "json/writer.hpp"

namespace engine {

void emit_log_line(lib::AppHandle& app, std::string_view text) {
  app.emit(LOG, json::quote(text));
}

std::string exit_payload(std::optional<int> code, const std::optional<std::string>& message) {
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.key("code");
  if (code) {
    w.number(*code);
  } else {
    w.null();
  }
  w.key("message");
  if (message) {
    w.string(*message);
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

}  // namespace engine
