#include "paths/manifest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nx/utf8.hpp>
#include <string_view>

#include "json/parser.hpp"
#include "json/writer.hpp"

namespace paths {
namespace {

constexpr const char* MANIFEST_FILE = "manifest.json";

// The whole file, or nothing when it cannot be opened or read (a folder, a missing file, ...).
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<Manifest> load_manifest(const DataLayout& layout) {
  const std::optional<std::string> text = read_whole_file(layout.content_dir / MANIFEST_FILE);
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(nx::IoError::from_errno(errno));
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
