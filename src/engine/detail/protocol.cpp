#include "engine/detail/protocol.hpp"

#include <algorithm>
#include <vector>

#include "json/parser.hpp"
#include "json/writer.hpp"

namespace engine {

namespace {

// `v` with every object's members sorted stably by key, of each run of equal keys only the last.
json::Value sorted(const json::Value& v) {
  switch (v.kind) {
    case json::Value::Kind::Array: {
      std::vector<json::Value> items;
      items.reserve(v.items.size());
      for (const auto& item : v.items)
        items.push_back(sorted(item));
      return json::Value::array(std::move(items));
    }
    case json::Value::Kind::Object: {
      std::vector<const json::Member*> members;
      members.reserve(v.members.size());
      for (const auto& m : v.members)
        members.push_back(&m);
      std::ranges::stable_sort(members, {},
                               [](const json::Member* m) -> std::string_view { return m->key; });
      std::vector<json::Member> kept;
      kept.reserve(members.size());
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
        kept.push_back({members[i]->key, sorted(members[i]->value), std::nullopt});
      }
      return json::Value::object(std::move(kept));
    }
    default:
      return v;
  }
}

}  // namespace

std::optional<json::Value> parse_structured_line(std::string_view line) {
  if (!line.starts_with(kStructuredMarker)) return std::nullopt;
  std::string_view rest = line.substr(kStructuredMarker.size());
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
  return json::dump(sorted(value), json::Style::Compact);
}

}  // namespace engine
