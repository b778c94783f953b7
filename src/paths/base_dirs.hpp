#pragma once

#include <expected>

#include "base/io_error.hpp"
#include "paths/data_layout.hpp"

namespace paths {

// Creates data_dir, logs_dir, base_dir, updates_dir and compat_dir in this order, each with its
// missing parents (mode 0777 before the umask). Stops at the first failure and returns it; existing
// folders are fine. Any thread.
[[nodiscard]] std::expected<void, base::IoError> create_base_dirs(const DataLayout& layout);

}  // namespace paths
