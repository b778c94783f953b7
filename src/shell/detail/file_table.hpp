#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/embedded_file.hpp"

namespace shell {

// The page's embedded files, looked up by exact path in constant time. Immutable after
// construction, so any thread may read it.
class FileTable {
 public:
  explicit FileTable(std::span<const EmbeddedFile> files);

  // The file stored under `path`, or nullptr.
  const EmbeddedFile* find(std::string_view path) const;

 private:
  std::unordered_map<std::string_view, const EmbeddedFile*> by_path_;
};

// The expanded bytes of `file`, or the reason they cannot be had (a corrupt store).
std::expected<std::string, std::string> expand(const EmbeddedFile& file);

}  // namespace shell
