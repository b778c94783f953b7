// The steps after the common ones: the Native engine's (runtime, recompilation, DLSS) with the
// setup tool's stand-in, and the online engine's (installation, data folder).
#include "prepare/detail/engine_steps.hpp"

#include <gtest/gtest.h>

#include "paths/manifest.hpp"
#include "standin.hpp"
#include "support.hpp"

namespace {

using namespace prepare_test;
using testing_support::place_standin;
using testing_support::write_file;
using testing_support::write_script;

const std::string kDlssByHand =
    "On Linux the DLSS plugin is set up with plugins/dlss/install-linux.sh from Lumenforge";

nlohmann::json step(const std::string& id, const std::string& label, const std::string& state,
                    nlohmann::json detail, nlohmann::json progress) {
  return {
      {"id", id}, {"label", label}, {"state", state}, {"detail", detail}, {"progress", progress}};
}

class EngineSteps : public WithLog {
 protected:
  void SetUp() override {
    WithLog::SetUp();
    layout.native_roots = {root};
    write_file(tmp / "prepared" / "base.nsp", "base");
    write_file(tmp / "prepared" / "update.nsp", "update");
    manifest = {(tmp / "prepared" / "base.nsp").string(),
                (tmp / "prepared" / "update.nsp").string(),
                {},
                0x170000};
    fs::create_directories(layout.content_dir);
    ASSERT_TRUE(paths::save_manifest(manifest, layout.content_dir));
    s.paths.prodKeys = "/keys/prod.keys";
    s.paths.firmware = "/firmware";
  }

  // The runtime with the engine and its setup tool, which runs `script`.
  void place_runtime(const std::string& script) {
    place_standin(root / "engine" / "mk8d-engine");
    write_file(root / "engine" / "ENGINE_VERSION", "0.2.4\n");
    tool = place_standin(root / "lumenforge-setup");
    write_script(tool, script);
  }

  std::expected<void, std::string> native() {
    return prepare::native_steps(app, layout, s, cancel);
  }

  std::vector<nlohmann::json> all() { return steps(app); }

  fs::path root = tmp / "lumenforge";
  fs::path tool;
  paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
  paths::Manifest manifest;
  settings::Settings s;
  std::atomic<bool> cancel{false};
};

TEST_F(EngineSteps, NativeRuntimeFoundThenRecompiled) {
  place_runtime("out PROGRESS 500 Translating modules\nbuild 0.2.4 4.0.1\n");
  ASSERT_TRUE(native());
  const std::string engine = "Native engine";
  const std::string recompiling = "Recompiling the game (Native engine)";
  EXPECT_EQ(all(),
            (std::vector<nlohmann::json>{
                step("native-engine", engine, "pending", nullptr, nullptr),
                step("native", recompiling, "pending", nullptr, nullptr),
                step("native-engine", engine, "running", nullptr, 0),
                step("native-engine", engine, "done", "Already here (" + root.string() + ")", 1),
                step("native", recompiling, "running", "Game files into the engine's folder", 0),
                step("native", recompiling, "running",
                     "Translating the ARM64 code to C and compiling", 0),
                step("native", recompiling, "running", "Translating modules", 0.5),
                step("native", recompiling, "done", "Game recompiled and verified", 1),
            }));
}

TEST_F(EngineSteps, NativeRuntimeMissingEndsInItsStepWithoutLogLine) {
  auto r = native();
  ASSERT_FALSE(r);
  const std::string message =
      "On Linux the Native engine is not downloaded by the app yet: extract the AppImage of "
      "Lumenforge v0.2.4 (Lumenforge-x86_64.AppImage --appimage-extract) and copy the extracted "
      "folder to " +
      (layout.engines_dir / "native" / "v0.2.4").string();
  EXPECT_EQ(r.error(), message);
  EXPECT_EQ(all().back(), step("native-engine", "Native engine", "error", message, nullptr));
  // "native" stays as announced.
  EXPECT_EQ(steps(app, "native").size(), 1u);
  for (const auto& line : log_texts(log_path()))
    EXPECT_FALSE(line.starts_with("prepare ")) << line;
}

TEST_F(EngineSteps, DlssIsExplainedAfterASuccessfulRecompilationOnly) {
  s.native.dlss = true;
  const std::string label = "NVIDIA DLSS for this PC";
  struct Case {
    std::string script;
    bool ok;
    std::vector<nlohmann::json> dlss;
  };
  const Case cases[] = {
      {"build 0.2.4 4.0.1\n",
       true,
       {step("dlss", label, "pending", nullptr, nullptr),
        step("dlss", label, "running", nullptr, 0),
        step("dlss", label, "error", kDlssByHand + ". The game still works with FSR.", nullptr)}},
      {"err linker gave up\nexit 1\n", false, {step("dlss", label, "pending", nullptr, nullptr)}},
  };
  auto dlss_log_lines = [this] {
    return std::ranges::count(log_texts(log_path()), "DLSS setup failed: " + kDlssByHand);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto lines_before = dlss_log_lines();
    app.clear();
    std::error_code ignored;
    fs::remove_all(layout.native_dir, ignored);
    place_runtime(c.script);
    auto r = native();
    EXPECT_EQ(r.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error(), "Recompilation failed: linker gave up");
    }
    EXPECT_EQ(steps(app, "dlss"), c.dlss);
    EXPECT_EQ(dlss_log_lines() - lines_before, c.ok ? 1 : 0);
  }
}

class OnlineSteps : public EngineSteps {
 protected:
  std::expected<void, std::string> online() {
    return prepare::online_steps(app, layout, cancel, options);
  }
  fs::path online_dir() const { return layout.engines_dir / "online" / "v1.10.6"; }
  components::CorvalisInstallOptions options;
};

TEST_F(OnlineSteps, AnInstalledEngineGoesStraightToItsDataFolder) {
  write_file(online_dir() / "Ryujinx", "elf");
  // Nothing installed into the emulator's folder yet: the data folder cannot be laid out.
  auto r = online();
  ASSERT_FALSE(r);
  const std::string label = "Game, keys and firmware for Ryujinx Corvalis";
  EXPECT_EQ(all(), (std::vector<nlohmann::json>{
                       step("online-engine", "Ryujinx Corvalis", "running", nullptr, 0),
                       step("online-engine", "Ryujinx Corvalis", "done", online_dir().string(), 1),
                       step("online", label, "running", nullptr, nullptr),
                       step("online", label, "error", r.error(), nullptr),
                   }));
  EXPECT_TRUE(r.error().starts_with("Firmware not installed yet")) << r.error();
}

TEST_F(OnlineSteps, WithoutPreparedGameFilesNothingIsReportedForTheDataFolder) {
  write_file(online_dir() / "Ryujinx", "elf");
  fs::remove(layout.content_dir / "manifest.json");
  auto r = online();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The game files are not ready");
  EXPECT_EQ(all().back()["id"], "online-engine");
  EXPECT_EQ(all().back()["state"], "done");
}

TEST_F(OnlineSteps, AnInstallationThatCannotStartEndsInItsStep) {
  options.release = {"https://127.0.0.1:1/never.tar.gz", 10, ""};
  auto r = online();
  ASSERT_FALSE(r);
  const std::string message =
      "Download of https://127.0.0.1:1/never.tar.gz failed: the archive's SHA-256 is not set in "
      "this build";
  EXPECT_EQ(r.error(), message);
  EXPECT_EQ(all(), (std::vector<nlohmann::json>{
                       step("online-engine", "Ryujinx Corvalis", "running", nullptr, 0),
                       step("online-engine", "Ryujinx Corvalis", "error", message, nullptr),
                   }));
}

}  // namespace
