#include "machine/lossless.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "paths/file_ops.hpp"
#include "paths/locators.hpp"

namespace machine {

namespace {

namespace fs = std::filesystem;

// The library folders named by `"path"` lines of a libraryfolders.vdf, in file order.
std::vector<fs::path> vdf_library_paths(const fs::path& vdf) {
  std::vector<fs::path> libraries;
  auto text = paths::read_whole_file(vdf);
  if (!text || !base::is_valid_utf8(*text)) return libraries;
  constexpr std::string_view kKey = "\"path\"";
  for (const std::string& raw : paths::split_lines(*text)) {
    const std::string_view line = base::text::trim_unicode_space(raw);
    if (!line.starts_with(kKey)) continue;
    std::string_view value = base::text::trim_unicode_space(line.substr(kKey.size()));
    while (value.starts_with('"'))
      value.remove_prefix(1);
    while (value.ends_with('"'))
      value.remove_suffix(1);
    std::string path;
    for (std::size_t i = 0; i < value.size(); ++i) {
      path += value[i];
      if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
    }
    libraries.emplace_back(std::move(path));
  }
  return libraries;
}

}  // namespace

std::optional<fs::path> find_lossless_dll(const sysenv::Lookup& env) {
  if (auto chosen = env("QUORVAN_LOSSLESS_DLL");
      chosen && base::is_valid_utf8(*chosen) && paths::regular_file_exists(*chosen)) {
    return fs::path(*chosen);
  }
  // An unset HOME leaves the roots relative to the working folder.
  const fs::path home = env("HOME").value_or("");
  const fs::path roots[] = {home / ".local/share/Steam", home / ".steam/steam",
                            home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"};
  std::vector<fs::path> libraries;
  for (const fs::path& root : roots) {
    libraries.push_back(root);
    for (fs::path& library : vdf_library_paths(root / "steamapps/libraryfolders.vdf")) {
      libraries.push_back(std::move(library));
    }
  }
  for (const fs::path& library : libraries) {
    const fs::path dll = library / "steamapps/common/Lossless Scaling/Lossless.dll";
    if (paths::regular_file_exists(dll)) return dll;
  }
  return std::nullopt;
}

}  // namespace machine
