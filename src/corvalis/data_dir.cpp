#include "corvalis/data_dir.hpp"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "base/ascii_text.hpp"
#include "base/io_error.hpp"
#include "base/temp_sweep.hpp"
#include "base/utf8.hpp"
#include "corvalis/command.hpp"
#include "corvalis/detail/game_files.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "paths/file_ops.hpp"
#include "paths/locators.hpp"

namespace corvalis {

namespace {

namespace fs = std::filesystem;

using Result = std::expected<void, std::string>;

Result os_result(const std::expected<void, base::IoError>& r) {
  if (!r) return std::unexpected(r.error().text());
  return {};
}

// Something (a file, a folder, even a dangling link) is at `path`.
bool present(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry names of `folder` in the order the listing gives them ("." and ".." left out).
std::expected<std::vector<std::string>, int> list_names(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;  // the end, or an entry that cannot be read: the rest is skipped
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

bool has_nca_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return base::text::ascii_lower(name.substr(dot + 1)) == "nca";
}

Result write_marker(const fs::path& file, std::string_view text) {
  if (present(file)) return {};
  return os_result(paths::write_whole_file(file, text));
}

// The firmware files of E in D's registered folder T.
Result place_firmware(const fs::path& source_dir, const fs::path& target) {
  auto listing = list_names(source_dir);
  if (!listing) {
    return std::unexpected(i18n::fill(i18n::tr("Firmware not installed yet ({e}): run the "
                                               "preparation again"),
                                      {{"e", base::os_error_text(listing.error())}}));
  }
  const std::vector<FirmwareNca> ncas = list_firmware_ncas(source_dir, *listing);
  if (ncas.empty()) {
    return std::unexpected(
        std::string(i18n::tr("Firmware not installed yet: run the preparation again")));
  }

  auto existing = list_names(target);
  if (!existing) return std::unexpected(base::os_error_text(existing.error()));
  std::set<std::string, std::less<>> wanted;
  for (const auto& nca : ncas)
    wanted.insert(nca.name);
  for (const std::string& name : *existing) {
    if (!wanted.contains(base::lossy_utf8(name))) (void)paths::remove_tree(target / name);
  }

  // A copy cut short (the launcher killed, or its window closed, mid-way) left its temporary in
  // the file's folder and no 00 there; it goes before this folder is filled. Start-up leaves these
  // folders alone: reading one per firmware file at every start would cost hundreds of reads.
  for (const auto& nca : ncas) {
    const fs::path folder = target / nca.name;
    if (auto made = os_result(paths::create_dir_all(folder)); !made) return made;
    const fs::path file = folder / "00";
    if (present(file)) continue;
    base::remove_abandoned_temporaries(target, nca.name, {}, logs::log_line);
    if (::link(nca.path.c_str(), file.c_str()) == 0) continue;
    if (auto copied = os_result(paths::copy_file_with_mode(nca.path, file)); !copied) {
      return copied;
    }
  }
  return {};
}

Result layout_data_dir(const paths::DataLayout& layout, const paths::Manifest& manifest) {
  const fs::path d = data_folder(layout);
  const fs::path e = layout.compat_dir;
  if (auto r = os_result(paths::create_dir_all(d)); !r) return r;
  if (auto r = write_marker(d / "corvalis_setup_done", "1"); !r) return r;
  if (auto r = write_marker(d / "corvalis_patchnote_version", paths::kOnlineVersion); !r) return r;

  const fs::path system = d / "system";
  if (auto r = os_result(paths::create_dir_all(system)); !r) return r;
  for (const char* key : {"prod.keys", "title.keys"}) {
    const fs::path source = e / "keys" / key;
    if (!paths::regular_file_exists(source)) continue;
    if (auto r = os_result(paths::copy_file_with_mode(source, system / key)); !r) return r;
  }

  const fs::path registered = d / "bis" / "system" / "Contents" / "registered";
  if (auto r = os_result(paths::create_dir_all(registered)); !r) return r;
  if (auto r = place_firmware(e / "nand" / "system" / "Contents" / "registered", registered); !r) {
    return r;
  }

  const fs::path game = d / "games" / kGameTitleIdText;
  if (auto r = os_result(paths::create_dir_all(game)); !r) return r;
  if (auto r =
          os_result(paths::write_whole_file(game / "updates.json", updates_json(manifest.update)));
      !r) {
    return r;
  }
  std::vector<DlcPackage> packages;
  for (const std::string& dlc : manifest.dlc) {
    auto package = inspect_package(dlc);
    if (!package) return std::unexpected(package.error());
    packages.push_back(std::move(*package));
  }
  return os_result(paths::write_whole_file(game / "dlc.json", dlc_json(packages)));
}

}  // namespace

std::vector<FirmwareNca> list_firmware_ncas(const std::filesystem::path& folder,
                                            std::span<const std::string> names) {
  std::vector<FirmwareNca> out;
  for (const std::string& name : names) {
    if (!has_nca_extension(name)) continue;
    std::string nca = base::lossy_utf8(std::string_view(name).substr(0, name.find('.'))) + ".nca";
    const bool seen = std::ranges::any_of(out, [&](const FirmwareNca& f) { return f.name == nca; });
    if (!seen) out.push_back({std::move(nca), folder / name});
  }
  return out;
}

std::expected<void, std::string> setup_data_dir(const paths::DataLayout& layout,
                                                const paths::Manifest& manifest) {
  // Two layouts at once would race on the same files (a copy's rename against a link of the
  // other); the callers run on different threads, so they take turns here.
  static std::mutex one_layout_at_a_time;
  std::lock_guard lock(one_layout_at_a_time);
  return layout_data_dir(layout, manifest);
}

}  // namespace corvalis
