#pragma once

// Looking at a process a test started, by its pid.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// The processes of the group `pgid` that have not ended, by pid (zombies left to an init that does
// not reap them do not count).
inline std::vector<long long> group_members(long long pgid) {
  std::vector<long long> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // After "(comm)": state, ppid, pgrp.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') pids.push_back(std::stoll(name));
  }
  return pids;
}

}  // namespace testing_support
