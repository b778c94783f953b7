// The two references the conversion is measured against, both on this thread.
#pragma once

#include "bench_common.hpp"

namespace bench {

struct StageTimes {
  double zstd = 0, aes = 0, sha256 = 0;
  double sum() const { return zstd + aes + sha256; }
};

// (c): each stage alone over the same bytes, in 1 MiB chunks: zstd decoding of `body`,
// AES-128-CTR and SHA-256 over `section_size` bytes.
StageTimes time_stages(const std::vector<unsigned char>& body, std::uint64_t section_size);

// (d): the file traffic of a conversion with no work in between: reads `src` whole and writes
// `out_size` bytes to `dst` with plain read and write calls, then syncs it as the
// conversion does. Returns seconds.
double time_plain_io(const fs::path& src, const fs::path& dst, std::uint64_t out_size);

}  // namespace bench
