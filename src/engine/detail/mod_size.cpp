#include "engine/detail/mod_size.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/owned.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The walk looks at the clock once per this many entries and before each folder after the first.
constexpr std::uint64_t kClockEvery = 1024;

// `at` + `span`, or the end of time when that lies beyond it.
Clock::time_point later_by(Clock::time_point at, Clock::duration span) {
  if (span >= Clock::time_point::max() - at) return Clock::time_point::max();
  return at + span;
}

// Opens `folder` for listing without blocking. Below the mod folder a link is never entered
// (O_NOFOLLOW), also one swapped in after the entry was seen.
base::OwnedDir open_listing(const fs::path& folder, bool follow) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  const int fd = ::open(folder.c_str(), flags);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return base::OwnedDir(dir);
}

// The bytes below `mod` that are not folders, walked with an explicit stack. Entries are judged
// by lstat, so a link to a folder counts with its own size and is never entered; folders of
// another file system (a mount point below the mod) are not entered either. Past `max_entries`
// or `deadline` the walk stops and the total counts what was seen.
std::uint64_t tree_size(const fs::path& mod, std::uint64_t max_entries,
                        Clock::time_point deadline) {
  struct stat top;
  if (::stat(mod.c_str(), &top) != 0) return 0;
  std::uint64_t total = 0;
  std::uint64_t seen = 0;
  std::vector<fs::path> folders = {mod};
  bool first = true;
  while (!folders.empty() && seen < max_entries) {
    // The mod folder itself is always listed, so a mod whose time is already up still counts
    // what lies at its top.
    if (!std::exchange(first, false) && Clock::now() >= deadline) break;
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    const auto dir = open_listing(folder, folder == mod);
    if (!dir) continue;
    while (seen < max_entries) {
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++seen % kClockEvery == 0 && Clock::now() >= deadline) return total;
      struct stat info;
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        if (info.st_dev == top.st_dev) folders.push_back(folder / name);
      } else {
        total += static_cast<std::uint64_t>(info.st_size);
      }
    }
  }
  return total;
}

}  // namespace

SizeWalkLimits default_size_walk_limits() {
  using std::chrono::milliseconds;
  return SizeWalkLimits{200'000, milliseconds(500), milliseconds(1500)};
}

std::vector<std::uint64_t> walk_mod_sizes(std::span<const fs::path> mods,
                                          const SizeWalkLimits& limits) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(mods.size());
  const Clock::time_point list_end = later_by(Clock::now(), limits.per_list);
  for (std::size_t i = 0; i < mods.size(); ++i) {
    const Clock::time_point now = Clock::now();
    Clock::duration share = Clock::duration::zero();
    if (list_end == Clock::time_point::max()) {
      share = Clock::duration::max();
    } else if (list_end > now) {
      share = (list_end - now) / static_cast<Clock::rep>(mods.size() - i);
    }
    const Clock::time_point deadline = later_by(now, std::min(limits.per_mod, share));
    sizes.push_back(tree_size(mods[i], limits.max_entries, deadline));
  }
  return sizes;
}

}  // namespace engine
