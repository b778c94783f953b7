#include "engine/protocol.hpp"

#include <algorithm>
#include <vector>

#include "json/parser.hpp"
#include "json/writer.hpp"

namespace engine {

namespace {

void write_sorted(json::Writer& w, const json::Value& v) {
  switch (v.kind) {
    case json::Value::Kind::Null:
      w.null();
      break;
    case json::Value::Kind::Bool:
      w.boolean(v.boolean);
      break;
    case json::Value::Kind::Number:
      w.raw_number(v.text);
      break;
    case json::Value::Kind::String:
      w.string(v.text);
      break;
    case json::Value::Kind::Array:
      w.begin_array();
      for (const auto& item : v.items)
        write_sorted(w, item);
      w.end_array();
      break;
    case json::Value::Kind::Object: {
      // Sorted stably by key, then each run of equal keys keeps its last member.
      std::vector<const json::Member*> members;
      members.reserve(v.members.size());
      for (const auto& m : v.members)
        members.push_back(&m);
      std::ranges::stable_sort(members, {},
                               [](const json::Member* m) -> std::string_view { return m->key; });
      w.begin_object();
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
        w.key(members[i]->key);
        write_sorted(w, members[i]->value);
      }
      w.end_object();
      break;
    }
  }
}

}  // namespace

std::optional<json::Value> parse_structured_line(std::string_view line) {
  if (!line.starts_with(STRUCTURED_MARKER)) return std::nullopt;
  std::string_view rest = line.substr(STRUCTURED_MARKER.size());
  // Only spaces and tabs may surround the value; the reader itself would also pass CR and LF.
  const std::size_t first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(first);
  rest.remove_suffix(rest.size() - (rest.find_last_not_of(" \t") + 1));
  auto parsed = json::parse_prefix(rest);
  if (!parsed || parsed->end != rest.size()) return std::nullopt;
  return std::move(parsed->value);
}

std::string relay_json(const json::Value& value) {
  json::Writer w(json::Style::Compact);
  write_sorted(w, value);
  return w.take();
}

}  // namespace engine
