#include "engine/mods.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nx/io_error.hpp>
#include <nx/owned.hpp>
#include <nx/text.hpp>
#include <nx/utf8.hpp>
#include <system_error>
#include <utility>

#include "i18n/tr.hpp"
#include "json/record.hpp"
#include "paths/file_ops.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTitleId = "0100152000022000";

bool is_folder(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

using Clock = std::chrono::steady_clock;

// The walk looks at the clock once per this many entries and once per folder.
constexpr std::uint64_t kClockEvery = 1024;

// Opens `folder` for listing without blocking. Below the mod folder a link is never entered
// (O_NOFOLLOW), also one swapped in after the entry was seen.
nx::OwnedDir open_folder(const fs::path& folder, bool follow) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  const int fd = ::open(folder.c_str(), flags);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return nx::OwnedDir(dir);
}

// The bytes below `mod` that are not folders, walked with an explicit stack. Entries are judged
// by lstat, so a link to a folder counts with its own size and is never entered; folders of
// another file system (a mount point below the mod) are not entered either. Past `limits` the
// walk stops and the total counts what was seen.
std::uint64_t tree_size(const fs::path& mod, const SizeWalkLimits& limits) {
  struct stat top;
  if (::stat(mod.c_str(), &top) != 0) return 0;
  std::uint64_t total = 0;
  std::uint64_t seen = 0;
  std::vector<fs::path> folders = {mod};
  while (!folders.empty() && seen < limits.max_entries && Clock::now() < limits.deadline) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    const auto dir = open_folder(folder, folder == mod);
    if (!dir) continue;
    while (seen < limits.max_entries) {
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++seen % kClockEvery == 0 && Clock::now() >= limits.deadline) break;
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

bool valid_name(std::string_view name) {
  return !name.empty() && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

fs::path enabled_mods_root(const paths::DataLayout& layout) {
  return layout.compat_dir / "load" / kTitleId;
}

fs::path disabled_mods_root(const paths::DataLayout& layout) {
  return layout.compat_dir / "load-disabled" / kTitleId;
}

SizeWalkLimits default_size_walk_limits() {
  return SizeWalkLimits{200'000, Clock::now() + std::chrono::seconds(1)};
}

void scan_mods_dir(const fs::path& root, bool enabled, std::vector<ModEntry>& out,
                   const SizeWalkLimits& limits) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path name = it->path().filename();
    const fs::path path = root / name;
    if (!is_folder(path) || name.native() == SPLIT_SCREEN_MOD) continue;
    ModEntry entry;
    entry.name = nx::lossy_utf8(name.native());
    entry.path = nx::lossy_utf8(path.native());
    entry.enabled = enabled;
    for (const char* kind : {"romfs", "exefs", "cheats"}) {
      if (is_folder(path / kind)) entry.kinds.emplace_back(kind);
    }
    entry.size = tree_size(path, limits);
    out.push_back(std::move(entry));
  }
}

std::vector<ModEntry> list_mods(const paths::DataLayout& layout, const SizeWalkLimits& limits) {
  const fs::path enabled_root = enabled_mods_root(layout);
  (void)paths::create_dir_all(enabled_root);
  std::vector<ModEntry> mods;
  scan_mods_dir(enabled_root, true, mods, limits);
  scan_mods_dir(disabled_mods_root(layout), false, mods, limits);

  std::vector<std::pair<std::string, ModEntry>> keyed;
  keyed.reserve(mods.size());
  for (ModEntry& mod : mods)
    keyed.emplace_back(nx::text::unicode_lower(mod.name), std::move(mod));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  mods.clear();
  for (auto& [key, mod] : keyed)
    mods.push_back(std::move(mod));
  return mods;
}

// Written only, with the page's keys in field order.
constexpr auto json_record(json::Tag<ModEntry>) {
  return json::record<ModEntry>(
      "ModEntry", json::Missing::Fail, json::Field{"name", &ModEntry::name},
      json::Field{"path", &ModEntry::path}, json::Field{"enabled", &ModEntry::enabled},
      json::Field{"kinds", &ModEntry::kinds}, json::Field{"size", &ModEntry::size});
}

std::string mods_json(const std::vector<ModEntry>& mods) {
  return json::to_json(mods, json::Style::Compact);
}

std::expected<void, std::string> set_mod_enabled(const paths::DataLayout& layout,
                                                 std::string_view name, bool enabled) {
  if (!valid_name(name)) return std::unexpected(std::string(i18n::tr("Invalid name")));
  const fs::path source = enabled ? disabled_mods_root(layout) : enabled_mods_root(layout);
  const fs::path target = enabled ? enabled_mods_root(layout) : disabled_mods_root(layout);
  if (auto made = paths::create_dir_all(target); !made) {
    return std::unexpected(made.error().text());
  }
  if (::rename((source / name).c_str(), (target / name).c_str()) != 0) {
    return std::unexpected(nx::os_error_text(errno));
  }
  return {};
}

}  // namespace engine
