#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace components {

// The archive file of the pinned online engine release, in the downloads folder.
inline constexpr std::string_view kCorvalisArchiveName = "Corvalis-1.10.6-linux-x64.tar.gz";

// Where the online engine's release archive comes from and what it must be.
struct CorvalisRelease {
  std::string url;
  std::uint64_t size = 0;
  // 64 lowercase hexadecimal digits; empty when this build was configured without one.
  std::string sha256;
};

// The release this build installs: the published archive's address with the length and SHA-256
// set at configure time (QV_CORVALIS_ARCHIVE_SIZE, QV_CORVALIS_ARCHIVE_SHA256). Any thread.
CorvalisRelease built_in_corvalis_release();

}  // namespace components
