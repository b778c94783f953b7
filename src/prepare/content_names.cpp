#include "prepare/content_names.hpp"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/ascii_text.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/temp_sweep.hpp"
#include "base/utf8.hpp"
#include "logs/logs.hpp"

namespace prepare {

namespace {

bool is_candidate(const std::string& lower_name) {
  const bool prefix = lower_name.starts_with("base-") || lower_name.starts_with("update-") ||
                      lower_name.starts_with("dlc-");
  const bool suffix = lower_name.ends_with(".nsp") || lower_name.ends_with(".nsp.source") ||
                      lower_name.ends_with(".nsp.part");
  return prefix && suffix;
}

// `path` with its extension replaced, as the converter names an output's stamp and temporary file.
std::filesystem::path with_extension(std::filesystem::path path, std::string_view extension) {
  return path.replace_extension(extension);
}

bool is_kept(const std::filesystem::path& path, std::span<const std::filesystem::path> kept) {
  return std::ranges::any_of(kept, [&](const std::filesystem::path& p) {
    return path == p || path == with_extension(p, "nsp.source") ||
           path == with_extension(p, "nsp.part");
  });
}

}  // namespace

std::string version_label(std::uint32_t version) {
  switch (version) {
    case 0x170000:
      return "4.0.1";
    case 0x140000:
      return "3.0.4";
    case 0:
      return "1.0.0";
    default:
      return "v" + std::to_string(version);
  }
}

std::string dlc_output_name(std::size_t index, const std::filesystem::path& source) {
  std::string name = source.filename().native();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) name = "nsp";
  for (std::size_t at = name.find(".nsz"); at != std::string::npos; at = name.find(".nsz", at)) {
    name.replace(at, 4, ".nsp");
    at += 4;
  }
  return "dlc-" + std::to_string(index) + "." + name;
}

void remove_stale_content(const std::filesystem::path& folder,
                          std::span<const std::filesystem::path> kept) {
  base::OwnedDir listing(::opendir(folder.c_str()));
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (!is_candidate(base::text::ascii_lower(base::lossy_utf8(name)))) continue;
    const std::filesystem::path path = folder / name;
    if (is_kept(path, kept)) continue;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string shown = base::lossy_utf8(path.native());
    // unlink removes a symbolic link itself, never the file it points to.
    if (::unlink(path.c_str()) == 0) {
      logs::log_line("removed stale content " + shown);
    } else {
      logs::log_line("stale content " + shown + " not removed: " + base::os_error_text(errno));
    }
  }
}

void remove_abandoned_conversions(const paths::DataLayout& layout) {
  // Without the lock files: this process's other writers may be running, and a lock file taken
  // away under one of them would refuse it for a moment.
  const base::SweepKinds kinds{.conversion_parts = true};
  for (const std::filesystem::path& folder : {layout.base_dir, layout.updates_dir}) {
    base::remove_abandoned_temporaries(layout.data_dir, folder.lexically_relative(layout.data_dir),
                                       kinds, logs::log_line);
  }
}

}  // namespace prepare
