// The System section's two component services: the status record and the installation of one
// component with its step events.
#include <gtest/gtest.h>

#include <thread>

#include "components/status.hpp"
#include "json/escape.hpp"
#include "logs/logs.hpp"
#include "paths/data_layout.hpp"
#include "prepare/install_component.hpp"
#include "recording_app.hpp"
#include "support.hpp"

namespace components_test {
namespace {

using namespace std::chrono_literals;

const std::string kNativeMissingPrefix =
    "On Linux the Native engine is not downloaded by the app yet: extract the AppImage of "
    "Lumenforge v0.2.4 (Lumenforge-x86_64.AppImage --appimage-extract) and copy the extracted "
    "folder to ";
const std::string kDlssByHand =
    "On Linux the DLSS plugin is set up with plugins/dlss/install-linux.sh from Lumenforge";

// One `prepare://step` payload as the page receives it.
std::string step(std::string_view id, std::string_view label, std::string_view state,
                 std::optional<std::string> detail, std::optional<std::string_view> progress) {
  return R"({"id":)" + json::quote(id) + R"(,"label":)" + json::quote(label) + R"(,"state":)" +
         json::quote(state) + R"(,"detail":)" + (detail ? json::quote(*detail) : "null") +
         R"(,"progress":)" + (progress ? std::string(*progress) : "null") + "}";
}

class Components : public ::testing::Test {
 protected:
  Components() : layout(paths::layout_for_data_dir(dir / "data")) {
    layout.native_roots = {dir / "lumenforge"};
    logs::init_log(dir / "launcher.log");
  }

  void place_native_engine() { write_file(dir / "lumenforge" / "engine" / "mk8d-engine", "elf"); }
  fs::path online_dir() const { return layout.engines_dir / "online" / "v1.10.6"; }
  void place_online_engine() { write_file(online_dir() / "Ryujinx", "elf"); }

  std::expected<void, std::string> install(std::string_view name) {
    return prepare::install_component_with(app, layout, name, cancel, options);
  }

  TempDir dir;
  paths::DataLayout layout;
  testing_support::RecordingApp app;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  components::CorvalisInstallOptions options;
};

TEST_F(Components, StatusOfAnEmptyDataFolder) {
  EXPECT_EQ(
      components::to_json(components::status(layout)),
      R"({"nativeVersion":"0.2.4","nativeEngine":null,"nativeDownloadMb":0,)"
      R"("nativeDownloadable":false,"dlssInstalled":false,"dlssVersion":"310.9.16",)"
      R"("dlssDownloadMb":73,"dlssLicenseUrl":"https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt",)"
      R"("dlssBuildable":false,"onlineVersion":"1.10.6","onlineEngine":null,)"
      R"("onlineDownloadMb":40,"corvalisSignedIn":false})");
}

TEST_F(Components, StatusSeesTheEnginesAndNeedsAllFourDlssFiles) {
  place_native_engine();
  place_online_engine();
  const fs::path plugins = layout.native_dir / "data" / "lumenforge" / "plugins";
  for (const char* file : {"lf_upscaler_dlss.dll", "lf_framegen_dlss.dll", "nvngx_dlss.dll"})
    write_file(plugins / file, "dll");
  // The fourth as a folder of that name is not a plugin file.
  fs::create_directories(plugins / "nvngx_dlssg.dll");
  write_file(layout.data_dir / "online" / "corvalis_account.txt", "user");
  auto s = components::status(layout);
  EXPECT_TRUE(s.corvalis_signed_in);
  EXPECT_EQ(s.native_engine, (dir / "lumenforge").string());
  EXPECT_EQ(s.online_engine, online_dir().string());
  EXPECT_FALSE(s.dlss_installed);

  fs::remove(plugins / "nvngx_dlssg.dll");
  write_file(dir / "real.dll", "dll");
  fs::create_symlink(dir / "real.dll", plugins / "nvngx_dlssg.dll");
  EXPECT_TRUE(components::status(layout).dlss_installed);
}

TEST_F(Components, EachComponentReportsItsStepsAndItsOutcome) {
  struct Case {
    std::string name;
    bool native_engine;
    std::vector<std::string> steps;
    std::optional<std::string> error;
  };
  const std::string root = (dir / "lumenforge").string();
  const std::string missing =
      kNativeMissingPrefix + (layout.engines_dir / "native" / "v0.2.4").string();
  const Case cases[] = {
      {"native",
       true,
       {step("native-engine", "Native engine", "running", {}, "0"),
        step("native-engine", "Native engine", "done", root, "1")},
       {}},
      {"native",
       false,
       {step("native-engine", "Native engine", "running", {}, "0"),
        step("native-engine", "Native engine", "error", missing, {})},
       missing},
      {"dlss",
       true,
       {step("dlss", "NVIDIA DLSS for this PC", "running", {}, "0"),
        step("dlss", "NVIDIA DLSS for this PC", "error", kDlssByHand, {})},
       kDlssByHand},
      {"dlss", false, {}, "The Native engine comes first"},
      {"Online", true, {}, "Unknown component: Online"},
      {"", false, {}, "Unknown component: "},
  };
  const std::string log_before = read_file(dir / "launcher.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.native_engine ? " with" : " without") + " the Native engine");
    app.clear();
    std::error_code ignored;
    fs::remove_all(dir / "lumenforge", ignored);
    if (c.native_engine) place_native_engine();
    auto r = install(c.name);
    EXPECT_EQ(app.payloads("prepare://step"), c.steps);
    EXPECT_EQ(app.events().size(), c.steps.size());
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  // Nothing of an installation goes to the launcher log.
  EXPECT_EQ(read_file(dir / "launcher.log"), log_before);
}

TEST_F(Components, AnInstalledOnlineEngineIsOnlyConfirmed) {
  place_online_engine();
  ASSERT_TRUE(install("online"));
  EXPECT_EQ(app.payloads("prepare://step"),
            (std::vector<std::string>{
                step("online-engine", "Ryujinx Corvalis", "running", {}, "0"),
                step("online-engine", "Ryujinx Corvalis", "done", online_dir().string(), "1")}));
}

TEST_F(Components, AnOnlineInstallationWithoutDigestFailsInItsStep) {
  options.release = {"https://127.0.0.1:1/never.tar.gz", 10, ""};
  auto r = install("online");
  ASSERT_FALSE(r);
  const std::string message =
      "Download of https://127.0.0.1:1/never.tar.gz failed: the archive's SHA-256 is not set in "
      "this build";
  EXPECT_EQ(r.error(), message);
  EXPECT_EQ(app.payloads("prepare://step").back(),
            step("online-engine", "Ryujinx Corvalis", "error", message, {}));
}

// A cancel during the download ends the installation with "Cancelled" in its step.
TEST_F(Components, ACancelDuringTheOnlineDownloadEndsItsStep) {
  const std::string bytes = random_bytes(400'000, 21);
  const std::string sha = serve("component-cancel.bin", bytes);
  options.release = {server().url("/f/component-cancel.bin?chunk=2000&interval=50"), bytes.size(),
                     sha};
  options.download = test_options();
  options.progress_interval = 0ms;
  std::thread canceller([this] {
    // A download report shows the transfer is under way.
    app.wait_for("prepare://step", 2);
    cancel->store(true);
  });
  auto r = install("online");
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Cancelled");
  const auto steps = app.payloads("prepare://step");
  ASSERT_GE(steps.size(), 3u);
  EXPECT_NE(steps[1].find("Downloading from Corvalis: "), std::string::npos) << steps[1];
  EXPECT_EQ(steps.back(), step("online-engine", "Ryujinx Corvalis", "error", "Cancelled", {}));
  EXPECT_FALSE(fs::exists(online_dir() / "Ryujinx"));
}

TEST_F(Components, LabelsAndMessagesFollowItalian) {
  ItalianActive italian;
  auto r = install("dlss");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Prima serve il motore Nativo");
  r = install("Online");
  EXPECT_EQ(r.error(), "Componente sconosciuto: Online");
  place_native_engine();
  r = install("dlss");
  EXPECT_EQ(r.error(),
            "Su Linux il plugin DLSS si installa con plugins/dlss/install-linux.sh di Lumenforge");
  EXPECT_EQ(app.payloads("prepare://step").front(),
            step("dlss", "NVIDIA DLSS per questo PC", "running", {}, "0"));
}

}  // namespace
}  // namespace components_test
