#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>

#include "base/io_error.hpp"

// Putting a package that needs no conversion into place.
namespace nx::ncz::detail {

// Leaves an existing destination of the source's size alone; otherwise replaces it with a hard
// link to the source, or a copy keeping the permission bits when linking fails.
std::expected<void, base::IoError> place_file(const std::filesystem::path& src,
                                              const std::filesystem::path& dest);

// Creates `dir` and its missing parents (mode 0777 before the umask).
std::expected<void, base::IoError> create_dirs(const std::filesystem::path& dir);

// stat() following links.
std::expected<struct ::stat, base::IoError> stat_path(const std::filesystem::path& path);

}  // namespace nx::ncz::detail
