// The launcher itself, but for two things: the installation of the online engine downloads its
// release archive from the address given as the first argument, with the length and SHA-256 given
// as the second and third, so that a window test can serve it from 127.0.0.1 and hold it on its
// way; and, given a folder as the fourth argument, a preparation or an installation can be held
// between its own work and its done event, so that a test can end the page's web process before
// that event and know when it has gone out. The download waits for a held server far longer than
// the launcher's own limit, since the test keeps it waiting while it ends the page's web process.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "app/run_app.hpp"
#include "lib/detail/workers.hpp"
#include "prepare/install_component.hpp"
#include "prepare/run.hpp"

namespace {

namespace fs = std::filesystem;

// While `<folder>/hold` exists when the work's own part has ended, the worker says so with
// `<folder>/reached` and waits until the test removes `hold`; either way it then creates
// `<folder>/ended`, right before its done event goes out.
void hold_the_end(const fs::path& folder) {
  if (folder.empty()) return;
  if (fs::exists(folder / "hold")) {
    std::ofstream(folder / "reached").close();
    while (fs::exists(folder / "hold"))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::remove(folder / "reached");
  }
  std::ofstream(folder / "ended").close();
}

}  // namespace

int main(int argc, char** argv) {
  components::CorvalisInstallOptions options;
  std::uint64_t size = 0;
  const bool usage_ok = argc == 4 || argc == 5;
  const std::string_view size_text = usage_ok ? argv[2] : "";
  const auto read = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  if (!usage_ok || read.ec != std::errc() || read.ptr != size_text.data() + size_text.size()) {
    std::fprintf(stderr, "usage: local_release_launcher URL SIZE SHA256 [HOLD_FOLDER]\n");
    return 2;
  }
  const fs::path hold = argc == 5 ? fs::path(argv[4]) : fs::path();
  options.release = {argv[1], size, argv[3]};
  options.download.http.noproxy = "127.0.0.1,localhost";
  options.download.timings.stall = std::chrono::minutes(10);
  lib::worker_bodies().component_install =
      [options, hold](contract::AppHandle& app, const paths::DataLayout& layout,
                      std::string_view name, const std::shared_ptr<std::atomic<bool>>& cancel) {
        auto result = prepare::install_component_with(app, layout, name, cancel, options);
        hold_the_end(hold);
        return result;
      };
  lib::worker_bodies().prepare_run =
      [hold](contract::AppHandle& app, const paths::DataLayout& layout,
             const settings::Settings& settings, const std::shared_ptr<std::atomic<bool>>& cancel) {
        auto result = prepare::run(app, layout, settings, cancel);
        hold_the_end(hold);
        return result;
      };
  app::run_app();
}
