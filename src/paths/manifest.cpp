#include "paths/manifest.hpp"

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "json/parser.hpp"
#include "json/writer.hpp"

namespace paths {
namespace {

constexpr const char* kManifestFile = "manifest.json";

// The most a manifest can hold; anything longer is not one.
constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;

}  // namespace

std::optional<Manifest> load_manifest(const DataLayout& layout) {
  // A folder, a missing file, a FIFO or device, or a file too large for a manifest is none.
  const auto text = base::read_regular_file(layout.content_dir / kManifestFile, kMaxManifestBytes);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  const std::expected<json::Value, json::Error> value = json::parse(*text);
  if (!value) return std::nullopt;
  std::expected<Manifest, json::Error> manifest = json::from_value<Manifest>(*value);
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

std::expected<void, base::IoError> save_manifest(const Manifest& manifest,
                                                 const std::filesystem::path& folder) {
  return base::write_file_atomically(folder / kManifestFile,
                                     json::to_json(manifest, json::Style::Pretty));
}

}  // namespace paths
