#include "components/detail/corvalis_release.hpp"

#include <charconv>

namespace components {

namespace {

constexpr std::string_view kUrl =
    "https://github.com/CorvalisNetwork/Ryujinx-Corvalis/releases/download/v1.10.6/"
    "Corvalis-1.10.6-linux-x64.tar.gz";

// The build checks both values when it is configured; an empty size stays 0.
constexpr std::string_view kSize = QV_CORVALIS_ARCHIVE_SIZE;
constexpr std::string_view kSha256 = QV_CORVALIS_ARCHIVE_SHA256;

}  // namespace

CorvalisRelease built_in_corvalis_release() {
  CorvalisRelease release{std::string(kUrl), 0, std::string(kSha256)};
  std::from_chars(kSize.data(), kSize.data() + kSize.size(), release.size);
  return release;
}

}  // namespace components
