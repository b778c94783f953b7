#pragma once

// Looking at a process a test started, by its pid.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// The pid names a process: running, or ended and not yet reaped by its parent (a zombie).
inline bool pid_exists(long long pid) {
  return std::filesystem::exists("/proc/" + std::to_string(pid));
}

// The process has ended: it is gone, or a zombie its parent has not reaped yet.
inline bool pid_ended(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // "pid (name) state …": the name may hold anything, so the state follows the last ')'.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return true;
  const char state = stat[name_end + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace testing_support
