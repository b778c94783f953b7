#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "base/file_io.hpp"
#include "base/io_error.hpp"
#include "base/temp_file.hpp"
#include "components/detail/sha256.hpp"
#include "components/download.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"

namespace components {

namespace {

constexpr std::size_t kReuseBlock = 1'048'576;

// True when `path` (links followed) is a readable file of exactly `size` bytes whose SHA-256 is
// `sha256`. Anything that cannot be read counts as "no".
bool matches(const std::filesystem::path& path, std::uint64_t size, std::string_view sha256) {
  auto fd = base::open_regular_for_read(path);
  if (!fd) return false;
  base::FileReader reader(*fd, 0);
  auto length = reader.size();
  if (!length || *length != size) return false;

  auto block = std::make_unique<std::uint8_t[]>(kReuseBlock);
  Sha256 sha;
  std::uint64_t total = 0;
  for (;;) {
    auto n = reader.read(std::as_writable_bytes(std::span(block.get(), kReuseBlock)));
    if (!n) {
      if (n.error().kind == base::IoKind::Interrupted) continue;
      return false;
    }
    if (*n == 0) break;
    sha.update(std::span(block.get(), *n));
    total += *n;
  }
  return total == size && sha256_hex(sha.finish()) == sha256;
}

}  // namespace

std::expected<void, std::string> download_verified(std::string_view url,
                                                   const std::filesystem::path& dest,
                                                   std::uint64_t size, std::string_view sha256,
                                                   const DownloadProgress& progress,
                                                   const std::atomic<bool>& cancel,
                                                   const DownloadOptions& options) {
  if (matches(dest, size, sha256)) {
    if (progress) progress(size, size);
    return {};
  }

  if (dest.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(dest.parent_path(), ec);
    if (ec) return std::unexpected(base::os_error_text(ec.value()));
  }

  // One download to `dest` at a time: a second one fails at once rather than fetch the same file
  // beside the first. Held until the rename.
  const std::string name = dest.filename().native();
  auto lock = base::OutputLock::acquire(dest);
  if (!lock) {
    if (base::held_elsewhere(lock.error())) {
      return std::unexpected(
          i18n::fill(i18n::tr("{file} is being written by another process"), {{"file", name}}));
    }
    return std::unexpected(lock.error().about(name).text());
  }
  auto fetched = download_file(url, dest, size, sha256, progress, cancel, options);
  if (!fetched) return std::unexpected(fetched.error());
  // A failed rename (a folder at `dest`) removes the temporary when `fetched` goes.
  if (auto ok = fetched->commit(dest); !ok) return std::unexpected(ok.error().about(name).text());
  return {};
}

}  // namespace components
