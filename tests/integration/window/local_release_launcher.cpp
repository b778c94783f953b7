// The launcher itself, but for one thing: the installation of the online engine downloads its
// release archive from the address given as the first argument, with the length and SHA-256 given
// as the second and third, so that a window test can serve it from 127.0.0.1 and hold it on its
// way. The download waits for a held server far longer than the launcher's own limit, since the
// test keeps it waiting while it ends the page's web process.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "app/run_app.hpp"
#include "lib/detail/workers.hpp"
#include "prepare/install_component.hpp"

int main(int argc, char** argv) {
  components::CorvalisInstallOptions options;
  std::uint64_t size = 0;
  const std::string_view size_text = argc == 4 ? argv[2] : "";
  const auto read = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  if (argc != 4 || read.ec != std::errc() || read.ptr != size_text.data() + size_text.size()) {
    std::fprintf(stderr, "usage: local_release_launcher URL SIZE SHA256\n");
    return 2;
  }
  options.release = {argv[1], size, argv[3]};
  options.download.http.noproxy = "127.0.0.1,localhost";
  options.download.timings.stall = std::chrono::minutes(10);
  lib::worker_bodies().component_install =
      [options](contract::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
                const std::shared_ptr<std::atomic<bool>>& cancel) {
        return prepare::install_component_with(app, layout, name, cancel, options);
      };
  app::run_app();
}
