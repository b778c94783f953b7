#include "paths/base_dirs.hpp"

#include "paths/file_ops.hpp"

namespace paths {

std::expected<void, base::IoError> create_base_dirs(const DataLayout& layout) {
  for (const std::filesystem::path* dir : {&layout.data_dir, &layout.logs_dir, &layout.base_dir,
                                           &layout.updates_dir, &layout.compat_dir}) {
    if (auto made = create_dir_all(*dir); !made) return made;
  }
  return {};
}

}  // namespace paths
