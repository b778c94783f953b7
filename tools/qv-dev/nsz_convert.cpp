// qv-dev nsz-convert: converts one package as the preparation does, for trying out and testing.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "nx/ncz_convert.hpp"
#include "subcommand.hpp"

namespace {

int run_nsz_convert(std::span<char* const> args) {
  std::vector<std::string_view> positional;
  std::uint64_t cancel_after = 0;
  bool has_cancel_after = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--cancel-after" && i + 1 < args.size()) {
      std::string_view v = args[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), cancel_after);
      if (ec != std::errc{} || end != v.data() + v.size()) {
        std::fprintf(stderr, "nsz-convert: --cancel-after needs a byte count\n");
        return 2;
      }
      has_cancel_after = true;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) {
    std::fprintf(stderr,
                 "usage: qv-dev nsz-convert <src> <out-dir> <out-name> [--cancel-after BYTES]\n");
    return 2;
  }

  // The cancel flag is set from the progress callable once BYTES have been done, the way the
  // cancel command sets it from another thread while the conversion runs.
  std::atomic<bool> cancel{false};
  std::uint64_t last_percent = UINT64_MAX;
  nx::ncz::Progress progress = [&](std::uint64_t done, std::uint64_t total, std::string_view name) {
    if (has_cancel_after && done >= cancel_after) cancel.store(true);
    const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
    if (percent != last_percent) {
      last_percent = percent;
      std::fprintf(stderr, "\r%3llu%% %llu/%llu %.*s", static_cast<unsigned long long>(percent),
                   static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                   static_cast<int>(name.size()), name.data());
    }
  };
  auto log = [](std::string_view line) {
    std::fprintf(stderr, "\n%.*s\n", static_cast<int>(line.size()), line.data());
  };
  auto result =
      nx::ncz::convert_to_nsp(positional[0], positional[1], positional[2], progress, cancel, log);
  if (last_percent != UINT64_MAX) std::fputc('\n', stderr);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::printf("%s\n", result->c_str());
  return 0;
}

const qvdev::Register register_nsz_convert(
    {"nsz-convert", "<src> <out-dir> <out-name> [--cancel-after BYTES]",
     "convert an NSZ package to NSP (or place an NSP) as the preparation does", run_nsz_convert});

}  // namespace
