// qv-dev download: one verified download, as the online engine's installation makes it.
#include "components/download.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher_start.hpp"
#include "subcommand.hpp"

namespace {

constexpr const char* kDownloadUsage =
    "usage: qv-dev download <url> <dest> <size> <sha256> [--ca FILE] [--stall-seconds N]\n";

std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int run_download(std::span<char* const> args) {
  std::vector<std::string_view> positional;
  components::DownloadOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--ca" && i + 1 < args.size()) {
      options.http.extra_ca_file = args[++i];
    } else if (a == "--stall-seconds" && i + 1 < args.size()) {
      auto seconds = whole_number(args[++i]);
      if (!seconds || *seconds == 0) {
        std::fputs(kDownloadUsage, stderr);
        return 2;
      }
      options.timings.stall = std::chrono::seconds(*seconds);
    } else {
      positional.push_back(a);
    }
  }
  std::optional<std::uint64_t> size;
  if (positional.size() == 4) size = whole_number(positional[2]);
  if (!size) {
    std::fputs(kDownloadUsage, stderr);
    return 2;
  }

  if (const int failed = qvdev::start_like_launcher(); failed != 0) return failed;
  const std::atomic<bool>& cancel = qvdev::cancel_on_signals();
  auto progress = [](std::uint64_t done, std::uint64_t total) {
    std::printf("progress %llu %llu\n", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
    std::fflush(stdout);
  };
  auto result = components::download_verified(positional[0], std::string(positional[1]), *size,
                                              positional[3], progress, cancel, options);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::puts("ok");
  return 0;
}

const qvdev::Register register_download(
    {"download", "<url> <dest> <size> <sha256> [--ca FILE] [--stall-seconds N]",
     "download one file and keep it only with that length and SHA-256", run_download});

}  // namespace
