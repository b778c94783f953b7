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

// One process as /proc/<pid>/stat tells it.
struct ProcessEntry {
  long long pid = 0;
  std::string name;
  char state = 0;
  long long ppid = 0;
  long long pgrp = 0;
};

// Every process of the system now; one that ends while it is read is left out.
inline std::vector<ProcessEntry> all_processes() {
  std::vector<ProcessEntry> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid pgrp …": the name may hold anything, so it ends at the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) {
      continue;
    }
    ProcessEntry process{std::stoll(pid), line.substr(open + 1, close - open - 1)};
    std::istringstream rest(line.substr(close + 2));
    rest >> process.state >> process.ppid >> process.pgrp;
    found.push_back(std::move(process));
  }
  return found;
}

// The processes of the group `pgid` that have not ended, by pid (zombies left to an init that does
// not reap them do not count).
inline std::vector<long long> group_members(long long pgid) {
  std::vector<long long> pids;
  for (const ProcessEntry& process : all_processes()) {
    if (process.pgrp == pgid && process.state != 'Z' && process.state != 'X') {
      pids.push_back(process.pid);
    }
  }
  return pids;
}

}  // namespace testing_support
