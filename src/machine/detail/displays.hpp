#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace machine {

// The current mode of one active output.
struct DisplayInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refreshHz = 0;

  bool operator==(const DisplayInfo&) const = default;
};

// The displays in the output of `xrandr --current`: one per line that marks a current mode with
// "*", in output order. Any thread.
std::vector<DisplayInfo> parse_xrandr(std::string_view output);

// Runs `xrandr --current` and parses it; no xrandr (or no output) gives no displays. Any thread;
// blocks on the tool.
std::vector<DisplayInfo> detect_displays();

}  // namespace machine
