#include "engine/mods.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "engine/detail/mod_move.hpp"
#include "i18n/placeholders.hpp"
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

// Appends the mods of `root`, their sizes not yet walked, and their folders to `folders`.
void find_mods(const fs::path& root, bool enabled, std::vector<ModEntry>& out,
               std::vector<fs::path>& folders) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path name = it->path().filename();
    const fs::path path = root / name;
    if (!is_folder(path) || name.native() == kSplitScreenMod) continue;
    ModEntry entry;
    entry.name = base::lossy_utf8(name.native());
    entry.path = base::lossy_utf8(path.native());
    entry.enabled = enabled;
    for (const char* kind : {"romfs", "exefs", "cheats"}) {
      if (is_folder(path / kind)) entry.kinds.emplace_back(kind);
    }
    out.push_back(std::move(entry));
    folders.push_back(path);
  }
}

// Walks the sizes of the mods found last: out[first..] for `folders`.
void fill_sizes(std::vector<ModEntry>& out, std::size_t first, const std::vector<fs::path>& folders,
                const SizeWalkLimits& limits) {
  const std::vector<std::uint64_t> sizes = walk_mod_sizes(folders, limits);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    out[first + i].size = sizes[i];
}

bool entry_exists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The answer when a mod of the same name already sits in the root it would move to: the rename
// would fail with a bare "Directory not empty", which does not say that two copies are the cause.
std::string copy_in_the_way(std::string_view name, bool enabled) {
  const std::string_view text =
      enabled ? i18n::tr(
                    "A mod named “{name}” is already on; rename or remove one of its two "
                    "copies in the mods folders")
              : i18n::tr(
                    "A mod named “{name}” is already off; rename or remove one of its two "
                    "copies in the mods folders");
  return i18n::fill(text, {{"name", name}});
}

// One component of a path that names an entry inside the root: "." is the root itself and ".."
// its parent, which would otherwise answer as a mod that is already on or off.
bool valid_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The folder name in `root` that the page means by `name`. The page knows a mod by its name as
// lossy UTF-8 (ModEntry::name), so a name holding U+FFFD may stand for a folder whose name is not
// UTF-8: that folder, when it is the only mod folder of `root` shown under that name. Otherwise
// `name` itself, whose rename then succeeds or fails as the folder is there or not.
std::expected<std::string, std::string> folder_name_in(const fs::path& root,
                                                       std::string_view name) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  if (name.find(kReplacement) == std::string_view::npos) return std::string(name);
  std::vector<std::string> shown_as_name;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().native();
    if (base::lossy_utf8(entry) == name && is_folder(root / entry))
      shown_as_name.push_back(std::move(entry));
  }
  if (shown_as_name.size() > 1) {
    return std::unexpected(i18n::fill(i18n::tr("Several mods are shown as “{name}”; rename them "
                                               "in the mods folders so that each shows a name of "
                                               "its own"),
                                      {{"name", name}}));
  }
  return shown_as_name.empty() ? std::string(name) : std::move(shown_as_name.front());
}

}  // namespace

fs::path enabled_mods_root(const paths::DataLayout& layout) {
  return layout.compat_dir / "load" / kTitleId;
}

fs::path disabled_mods_root(const paths::DataLayout& layout) {
  return layout.compat_dir / "load-disabled" / kTitleId;
}

void scan_mods_dir(const fs::path& root, bool enabled, std::vector<ModEntry>& out,
                   const SizeWalkLimits& limits) {
  const std::size_t first = out.size();
  std::vector<fs::path> folders;
  find_mods(root, enabled, out, folders);
  fill_sizes(out, first, folders, limits);
}

std::vector<ModEntry> list_mods(const paths::DataLayout& layout, const SizeWalkLimits& limits) {
  const fs::path enabled_root = enabled_mods_root(layout);
  (void)paths::create_dir_all(enabled_root);
  // Every mod is found before any size is walked, so each walk knows its share of the time.
  std::vector<ModEntry> mods;
  std::vector<fs::path> folders;
  find_mods(enabled_root, true, mods, folders);
  find_mods(disabled_mods_root(layout), false, mods, folders);
  fill_sizes(mods, 0, folders, limits);

  std::vector<std::pair<std::string, ModEntry>> keyed;
  keyed.reserve(mods.size());
  for (ModEntry& mod : mods)
    keyed.emplace_back(base::text::unicode_lower(mod.name), std::move(mod));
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
  const auto folder = folder_name_in(source, name);
  if (!folder) return std::unexpected(folder.error());
  const fs::path from = source / *folder;
  const fs::path to = target / *folder;
  // A mod already in the requested state is left to the rename, which answers that it is missing.
  if (entry_exists(from) && entry_exists(to))
    return std::unexpected(copy_in_the_way(name, enabled));
  // The copy can still appear between that look and the rename: the rename then refuses too.
  if (const int failure = rename_unless_taken(from, to); failure != 0) {
    if (failure == EEXIST || failure == ENOTEMPTY) {
      return std::unexpected(copy_in_the_way(name, enabled));
    }
    return std::unexpected(base::os_error_text(failure));
  }
  return {};
}

}  // namespace engine
