#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io_error.hpp"
#include "json/record.hpp"
#include "paths/data_layout.hpp"

namespace paths {

// Which prepared packages the engines use, as content/manifest.json records them. The paths are
// kept as the preparation wrote them; nothing checks that the packages exist.
struct Manifest {
  std::string base;
  std::string update;
  std::vector<std::string> dlc;
  std::uint32_t update_version = 0;

  bool operator==(const Manifest&) const = default;
};

// Every field is required, as an object member or as one of exactly four array values.
constexpr auto json_record(json::Tag<Manifest>) {
  return json::record<Manifest>(
      "Manifest", json::Missing::Fail, json::Field{"base", &Manifest::base},
      json::Field{"update", &Manifest::update}, json::Field{"dlc", &Manifest::dlc},
      json::Field{"updateVersion", &Manifest::update_version});
}

// The manifest in content_dir/manifest.json, read afresh; nothing when the file is missing,
// unreadable, not UTF-8, not one well-typed record, or followed by more than white space. Nothing
// is logged. Any thread.
std::optional<Manifest> load_manifest(const DataLayout& layout);

// Writes `manifest` pretty-printed to folder/manifest.json (mode 0666 before the umask) through
// "manifest.json.tmp" (base::write_file_atomically): the earlier manifest stays whole until the new
// one is complete, and a link at the name is replaced, never written through. Returns the first
// write error. Any thread; the preparation is the only writer.
[[nodiscard]] std::expected<void, base::IoError> save_manifest(const Manifest& manifest,
                                                               const std::filesystem::path& folder);

}  // namespace paths
