#pragma once

#include <optional>
#include <string>
#include <string_view>

// The "PERF " lines of the Lumenforge runtime's own log, as the launcher reads them.
namespace native {

// The figures of one performance line, as written (speed as a fraction: 1 is full speed).
struct PerfSample {
  double game_fps = 0;
  double frametime_ms = 0;
  double speed = 0;
};

// Any thread. The figures of `line`: its payload is the text after the first "PERF " up to the
// next "PERF " or the end; its items are separated by any Unicode white space; for each of
// game_fps, frametime_ms and speed the first "key=value" item whose value reads as a number
// (parse_number) counts. nullopt when the line has no "PERF " or lacks one of the three.
std::optional<PerfSample> parse_perf_line(std::string_view line);

// Any thread. `text` as a floating-point number in the usual decimal form: optional sign, digits
// with an optional decimal point, optional exponent, or inf / infinity / nan (any letter case).
// The whole text must be the number. Independent of the process locale.
std::optional<double> parse_number(std::string_view text);

// Any thread. The "perf" event's payload: {"fps":…,"frametime_ms":…,"speed":…,"t":"perf"} with
// speed in percent (times 100); a number that is not finite is written as null.
std::string perf_event(const PerfSample& sample);

}  // namespace native
