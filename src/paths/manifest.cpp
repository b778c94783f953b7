#include "paths/manifest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nx/file_io.hpp>
#include <nx/utf8.hpp>
#include <string_view>

#include "json/parser.hpp"
#include "json/writer.hpp"

namespace paths {
namespace {

constexpr const char* MANIFEST_FILE = "manifest.json";

// The most a manifest can hold; anything longer is not one.
constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;

}  // namespace

std::optional<Manifest> load_manifest(const DataLayout& layout) {
  // A folder, a missing file, a FIFO or device, or a file too large for a manifest is none.
  const auto text = nx::read_regular_file(layout.content_dir / MANIFEST_FILE, kMaxManifestBytes);
  if (!text || !nx::is_valid_utf8(*text)) return std::nullopt;
  const std::expected<json::Value, json::Error> value = json::parse(*text);
  if (!value) return std::nullopt;
  std::expected<Manifest, json::Error> manifest = json::from_value<Manifest>(*value);
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

std::expected<void, nx::IoError> save_manifest(const Manifest& manifest,
                                               const std::filesystem::path& folder) {
  const std::string text = json::to_json(manifest, json::Style::Pretty);
  const std::filesystem::path path = folder / MANIFEST_FILE;
  const auto opened = nx::open_regular_for_write(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(nx::IoError::from_errno(err));
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(nx::IoError::from_errno(errno));
  return {};
}

}  // namespace paths
