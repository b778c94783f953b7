#pragma once

#include <optional>
#include <string>
#include <string_view>

// The setup tool's progress lines: "PROGRESS <per-mille> <label>".
namespace native {

struct ProgressLine {
  double progress = 0;  // the per-mille number divided by 1000; 0 when it does not parse
  std::string label;    // the text after the number's space; empty when there is none
};

// The progress a line reports, or nothing for a line that does not begin with "PROGRESS " (the
// word in capitals and one space). Any thread.
std::optional<ProgressLine> parse_progress_line(std::string_view line);

}  // namespace native
