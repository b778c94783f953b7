// qv-dev install-online-engine: installs Ryujinx Corvalis as the Online page's set-up does.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "components/install_corvalis.hpp"
#include "launcher_start.hpp"
#include "lib/app_state.hpp"
#include "lib/state_registry.hpp"
#include "subcommand.hpp"

namespace {

constexpr const char* kInstallOnlineEngineUsage =
    "usage: qv-dev install-online-engine [--url U --size N --sha256 H] [--ca FILE]\n";

int run_install_online_engine(std::span<char* const> args) {
  components::CorvalisInstallOptions options;
  std::optional<std::string> url, sha256;
  std::optional<std::uint64_t> size;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (i + 1 >= args.size()) {
      std::fputs(kInstallOnlineEngineUsage, stderr);
      return 2;
    }
    std::string_view value = args[++i];
    if (a == "--url") {
      url = value;
    } else if (a == "--sha256") {
      sha256 = value;
    } else if (a == "--size") {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) {
        std::fputs(kInstallOnlineEngineUsage, stderr);
        return 2;
      }
      size = n;
    } else if (a == "--ca") {
      options.download.http.extra_ca_file = value;
    } else {
      std::fputs(kInstallOnlineEngineUsage, stderr);
      return 2;
    }
  }
  // Another release is given whole or not at all.
  if (url || size || sha256) {
    if (!url || !size || !sha256) {
      std::fputs(kInstallOnlineEngineUsage, stderr);
      return 2;
    }
    options.release = {*url, *size, *sha256};
  }

  if (const int failed = qvdev::start_like_launcher(); failed != 0) return failed;
  const std::atomic<bool>& cancel = qvdev::cancel_on_signals();
  auto step = [](std::optional<std::string> detail, std::optional<double> fraction) {
    std::printf("progress %s %g\n", detail.value_or("").c_str(), fraction.value_or(0.0));
    std::fflush(stdout);
  };
  const lib::AppState* state = lib::registered_state();
  auto installed = components::install_corvalis(state->paths, step, cancel, options);
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 1;
  }
  std::printf("%s\n", installed->c_str());
  return 0;
}

const qvdev::Register register_install_online_engine(
    {"install-online-engine", "[--url U --size N --sha256 H] [--ca FILE]",
     "install Ryujinx Corvalis into the data folder (default: the built-in "
     "release)",
     run_install_online_engine});

}  // namespace
