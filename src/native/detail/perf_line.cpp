#include "native/detail/perf_line.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "json/record.hpp"

namespace native {

namespace {

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    // A byte that is not UTF-8 counts as a one-byte character that separates nothing.
    const base::Utf8Sequence seq = base::decode_utf8(text.substr(i));
    const std::size_t length = seq.length != 0 ? seq.length : 1;
    if (seq.length != 0 && base::text::is_white_space(seq.code_point)) {
      if (i > start) items.push_back(text.substr(start, i - start));
      start = i + length;
    }
    i += length;
  }
  if (start < text.size()) items.push_back(text.substr(start));
  return items;
}

// The payload of one perf event; numbers that are not finite are written as null.
struct PerfEvent {
  double fps = 0;
  double frametime_ms = 0;
  double speed = 0;  // percent
  std::string t = "perf";
};

constexpr auto json_record(json::Tag<PerfEvent>) {
  return json::record<PerfEvent>(
      "PerfEvent", json::Missing::Fail, json::Field{"fps", &PerfEvent::fps},
      json::Field{"frametime_ms", &PerfEvent::frametime_ms},
      json::Field{"speed", &PerfEvent::speed}, json::Field{"t", &PerfEvent::t});
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
  // from_chars refuses a leading "+"; a sign after it ("+-1") stays refused.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  // from_chars would also take "nan(chars)", which is no decimal number.
  if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Out of range still reads as a number, as the decimal form rounds: infinity or zero. The C
  // locale's strtod gives that value; the form was checked above.
  if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return ::strtod_l(std::string(text).c_str(), nullptr, c_locale);
  }
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<PerfSample> parse_perf_line(std::string_view line) {
  constexpr std::string_view marker = "PERF ";
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view payload = line.substr(at + marker.size());
  if (const std::size_t next = payload.find(marker); next != std::string_view::npos) {
    payload = payload.substr(0, next);
  }
  std::optional<double> fps, frametime, speed;
  for (std::string_view item : split_white_space(payload)) {
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, eq);
    std::optional<double>* slot = key == "game_fps"       ? &fps
                                  : key == "frametime_ms" ? &frametime
                                  : key == "speed"        ? &speed
                                                          : nullptr;
    if (slot == nullptr || slot->has_value()) continue;
    *slot = parse_number(item.substr(eq + 1));
  }
  if (!fps || !frametime || !speed) return std::nullopt;
  return PerfSample{*fps, *frametime, *speed};
}

std::string perf_event(const PerfSample& sample) {
  return json::to_json(PerfEvent{sample.game_fps, sample.frametime_ms, sample.speed * 100.0},
                       json::Style::Compact);
}

}  // namespace native
