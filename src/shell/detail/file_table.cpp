#include "shell/detail/file_table.hpp"

#include <brotli/decode.h>

namespace shell {

FileTable::FileTable(std::span<const EmbeddedFile> files) {
  for (const auto& file : files)
    by_path_.emplace(file.path, &file);
}

const EmbeddedFile* FileTable::find(std::string_view path) const {
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

std::expected<std::string, std::string> expand(const EmbeddedFile& file) {
  std::string bytes(file.expanded_size, '\0');
  size_t size = bytes.size();
  const auto result = BrotliDecoderDecompress(file.stored.size(), file.stored.data(), &size,
                                              reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.expanded_size) {
    return std::unexpected("the embedded file " + std::string(file.path) + " is damaged");
  }
  return bytes;
}

}  // namespace shell
