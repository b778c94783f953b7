#include "paths/locators.hpp"

#include <sys/stat.h>

namespace paths {

bool regular_file_exists(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::filesystem::path> find_native_engine(const DataLayout& layout) {
  for (const std::filesystem::path& root : layout.native_roots) {
    if (regular_file_exists(root / "engine" / "mk8d-engine")) return root;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_online_engine(const DataLayout& layout) {
  std::filesystem::path dir = online_engine_dir(layout);
  if (regular_file_exists(dir / "Ryujinx")) return dir;
  return std::nullopt;
}

std::optional<std::filesystem::path> find_room_server(const DataLayout& layout) {
  if (!layout.compat_engine_dir) return std::nullopt;
  std::filesystem::path program = *layout.compat_engine_dir / "quorvan-room";
  if (regular_file_exists(program)) return program;
  return std::nullopt;
}

}  // namespace paths
