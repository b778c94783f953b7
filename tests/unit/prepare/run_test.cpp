#include "prepare/run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "paths/data_layout.hpp"
#include "support.hpp"

namespace {

using namespace prepare_test;
using testing_support::read_file;
using testing_support::write_file;

// Converted packages from the independent NSZ generator, each with the NSP it must become:
// "solid-basic" (a base game, version 0), "mixed" (the update, version 0x170000), "block-basic"
// (a DLC) and "pfs0-bad-magic" (a package that cannot be converted).
const fs::path& nx_fixtures() {
  static testing_support::TempDir root;
  static const bool made = [] {
    std::string command =
        std::string(QV_PYTHON) + " " +
        testing_support::shell_quoted(std::string(QV_SOURCE_DIR) +
                                      "/tests/fixtures/nxgen/make_nx_fixtures.py") +
        " --out " + testing_support::shell_quoted(root.path().string());
    for (const char* c : {"solid-basic", "mixed", "block-basic", "pfs0-bad-magic"})
      command += std::string(" --case ") + c;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return true;
  }();
  (void)made;
  return root.path();
}

fs::path nx_input(const std::string& name) {
  const fs::path folder = nx_fixtures() / name;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != "expected.nsp") return e.path();
  return {};
}

class Pipeline : public WithLog {
 protected:
  void SetUp() override {
    WithLog::SetUp();
    i18n::ITALIAN.store(false);
    const fs::path keys = testing_support::pkggen_fixtures() / "keys" / "complete";
    s.paths.prodKeys = (keys / "prod.keys").string();
    s.paths.titleKeys = (keys / "title.keys").string();
    for (const char* name : {"a.nca", "b.cnmt.nca", "c.NCA"})
      write_file(tmp / "fw" / name, std::string("nca ") + name);
    s.paths.firmware = (tmp / "fw").string();
    s.paths.base = nx_input("solid-basic").string();
    s.paths.update = nx_input("mixed").string();
    fs::create_directories(tmp / "game");
    fs::copy_file(nx_input("block-basic"), tmp / "game" / "DLC Pack.nsz");
    s.paths.dlc = {(tmp / "game" / "DLC Pack.nsz").string()};
  }

  std::expected<void, std::string> run() { return prepare::run(app, layout, s, cancel); }

  // "<id> <state>" of every step event, in order.
  std::vector<std::string> trail() {
    std::vector<std::string> out;
    for (const auto& e : steps(app))
      out.push_back(e["id"].get<std::string>() + " " + e["state"].get<std::string>());
    return out;
  }

  // The last event of the step `id`.
  nlohmann::json last(const std::string& id) { return steps(app, id).back(); }

  paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
  settings::Settings s;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(Pipeline, APreparationFromKeysFirmwareAndPackages) {
  write_file(layout.updates_dir / "update-3.0.4.nsp", "old update");
  write_file(layout.updates_dir / "update-3.0.4.nsp.source", "old stamp");
  write_file(layout.updates_dir / "notes.txt", "the user's own");
  write_file(layout.base_dir / "base-v5.nsp", "old base");

  s.audio.volume = 37;
  auto r = run();
  ASSERT_TRUE(r) << r.error();

  auto events = app.events();
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[0].payload, R"({"id":"keys","label":"Copying the keys","state":"pending",)"
                               R"("detail":null,"progress":null})");
  std::vector<std::string> t = trail();
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6),
            (std::vector<std::string>{"keys pending", "firmware pending", "base pending",
                                      "update pending", "dlc pending", "config pending"}));
  EXPECT_EQ(t.back(), "config done");
  for (const auto& e : steps(app)) {
    EXPECT_NE(e["state"], "error") << e;
    if (e["state"] == "done") {
      EXPECT_EQ(e["progress"], 1) << e;
    }
  }
  // Each conversion begins at 0 and always reports its end.
  for (const char* id : {"base", "update"}) {
    auto ev = steps(app, id);
    ASSERT_GE(ev.size(), 4u) << id;
    EXPECT_EQ(ev[1]["progress"], 0) << id;
    EXPECT_EQ(ev[ev.size() - 2]["detail"], "Decompressing and checking SHA-256") << id;
    EXPECT_EQ(ev[ev.size() - 2]["progress"], 1) << id;
  }
  EXPECT_TRUE(steps(app, "keys")[1]["progress"].is_null());
  EXPECT_TRUE(steps(app, "dlc")[1]["progress"].is_null());

  const fs::path base = layout.base_dir / "base-1.0.0.nsp";
  const fs::path update = layout.updates_dir / "update-4.0.1.nsp";
  const fs::path dlc = layout.updates_dir / "dlc-0.DLC Pack.nsp";
  EXPECT_EQ(last("keys")["detail"], "Copied prod.keys, title.keys");
  EXPECT_EQ(last("firmware")["detail"], "3 NCA files installed");
  EXPECT_EQ(last("base")["detail"], base.string());
  EXPECT_EQ(last("update")["detail"], update.string());
  EXPECT_EQ(last("dlc")["detail"], "1 packages");
  EXPECT_TRUE(last("config")["detail"].is_null());

  EXPECT_EQ(read_file(base), read_file(nx_fixtures() / "solid-basic" / "expected.nsp"));
  EXPECT_EQ(read_file(update), read_file(nx_fixtures() / "mixed" / "expected.nsp"));
  EXPECT_EQ(read_file(dlc), read_file(nx_fixtures() / "block-basic" / "expected.nsp"));
  EXPECT_EQ(read_file(layout.compat_dir / "keys" / "title.keys"), read_file(s.paths.titleKeys));
  EXPECT_EQ(read_file(layout.compat_dir / "nand/system/Contents/registered/c.NCA"), "nca c.NCA");

  // The Emulator engine's configuration follows the run's settings.
  EXPECT_NE(read_file(layout.compat_dir / "config" / "sdl2-config.ini").find("\nvolume=37\n"),
            std::string::npos);
  auto manifest = nlohmann::ordered_json::parse(read_file(layout.content_dir / "manifest.json"));
  EXPECT_EQ(manifest, (nlohmann::ordered_json{{"base", base.string()},
                                              {"update", update.string()},
                                              {"dlc", {dlc.string()}},
                                              {"updateVersion", 0x170000}}));

  // Converted files of earlier runs go; the user's own files stay.
  EXPECT_FALSE(fs::exists(layout.updates_dir / "update-3.0.4.nsp"));
  EXPECT_FALSE(fs::exists(layout.updates_dir / "update-3.0.4.nsp.source"));
  EXPECT_FALSE(fs::exists(layout.base_dir / "base-v5.nsp"));
  EXPECT_TRUE(fs::exists(layout.updates_dir / "notes.txt"));
  EXPECT_TRUE(has_line(
      log_path(), "removed stale content " + (layout.updates_dir / "update-3.0.4.nsp").string()));
}

TEST_F(Pipeline, ASecondRunOnTheSameInputsRedoesNothingAndPollsNowhere) {
  ASSERT_TRUE(run());
  auto converted_lines = [&] {
    std::size_t n = 0;
    for (const auto& l : log_texts(log_path()))
      n += l.starts_with("converted ");
    return n;
  };
  ASSERT_EQ(converted_lines(), 3u);
  const auto stamp_time = fs::last_write_time(layout.updates_dir / "update-4.0.1.nsp");

  // A cancel raised now has nothing left to stop: neither step polls on unchanged inputs.
  cancel->store(true);
  app.clear();
  auto again = run();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(converted_lines(), 3u);
  EXPECT_EQ(fs::last_write_time(layout.updates_dir / "update-4.0.1.nsp"), stamp_time);
  EXPECT_EQ(last("firmware")["detail"], "Already installed");
  EXPECT_EQ(trail().back(), "config done");

  // A package that needs converting does poll, and stops without leaving a file behind.
  fs::copy_file(s.paths.base, tmp / "game" / "other base.nsz");
  s.paths.base = (tmp / "game" / "other base.nsz").string();
  app.clear();
  auto cancelled = run();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "conversion cancelled");
  EXPECT_EQ(last("base")["state"], "error");
  EXPECT_FALSE(fs::exists(layout.base_dir / "base-1.0.0.nsp.part"));
}

TEST_F(Pipeline, TextsFollowTheLanguageAndNoDlcIsSkipped) {
  s.paths.dlc.clear();
  i18n::ITALIAN.store(true);
  auto r = run();
  const std::string copied =
      i18n::fill(i18n::tr("Copied {files}"), {{"files", "prod.keys, title.keys"}});
  const std::string label = std::string(i18n::tr("Extra content"));
  const std::string no_dlc = std::string(i18n::tr("No DLC"));
  i18n::ITALIAN.store(false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(copied, "Copied prod.keys, title.keys");
  EXPECT_EQ(last("keys")["detail"], copied);
  auto dlc = steps(app, "dlc");
  ASSERT_EQ(dlc.size(), 2u);  // pending, then skipped without running
  EXPECT_EQ(dlc[1], (nlohmann::json{{"id", "dlc"},
                                    {"label", label},
                                    {"state", "skipped"},
                                    {"detail", no_dlc},
                                    {"progress", nullptr}}));
  EXPECT_TRUE(
      nlohmann::json::parse(read_file(layout.content_dir / "manifest.json"))["dlc"].empty());
}

TEST_F(Pipeline, TitleKeysAreOptional) {
  s.paths.firmware = (tmp / "no-firmware").string();  // ends the run after the keys
  write_file(layout.compat_dir / "keys" / "title.keys", "from an earlier run");
  for (const std::string& title_keys : {std::string(), (tmp / "fw").string()}) {
    app.clear();
    s.paths.titleKeys = title_keys;
    ASSERT_FALSE(run());
    EXPECT_EQ(last("keys")["detail"], "Copied prod.keys") << title_keys;
    EXPECT_EQ(read_file(layout.compat_dir / "keys" / "title.keys"), "from an earlier run");
  }
}

TEST_F(Pipeline, AFailingStepEndsTheRunWithOneErrorAndKeepsTheManifest) {
  write_file(layout.content_dir / "manifest.json", "the previous manifest");
  fs::copy_file(nx_input("pfs0-bad-magic"), tmp / "game" / "broken.nsz");
  struct Case {
    std::function<void(settings::Settings&)> change;
    std::string step;
    std::string message;
  } cases[] = {
      {[&](auto& x) { x.paths.prodKeys = (tmp / "none.keys").string(); }, "keys",
       "prod.keys: No such file or directory (os error 2)"},
      {[&](auto& x) { x.paths.base = (tmp / "none.nsz").string(); }, "base",
       "i/o error: No such file or directory (os error 2)"},
      {[&](auto& x) { x.paths.update = ""; }, "update",
       "i/o error: No such file or directory (os error 2)"},
      {[&](auto& x) { x.paths.dlc.push_back((tmp / "game" / "broken.nsz").string()); }, "dlc",
       "not a PFS0 container (bad magic)"},
      // Last, since it leaves a file where the configuration folder goes.
      {[&](auto&) { write_file(layout.compat_dir / "config", "in the way"); }, "config",
       "File exists (os error 17)"},
  };
  const settings::Settings good = s;
  for (const auto& c : cases) {
    app.clear();
    s = good;
    c.change(s);
    auto r = run();
    ASSERT_FALSE(r) << c.step;
    EXPECT_EQ(r.error(), c.message);
    std::size_t errors = 0;
    for (const auto& e : steps(app))
      errors += e["state"] == "error";
    EXPECT_EQ(errors, 1u) << c.step;
    // The error is the run's last event and carries the run's message.
    EXPECT_EQ(steps(app).back(), (nlohmann::json{{"id", c.step},
                                                 {"label", steps(app, c.step)[0]["label"]},
                                                 {"state", "error"},
                                                 {"detail", c.message},
                                                 {"progress", nullptr}}));
    // An inspection failure comes before the step's "running" event.
    if (c.step == "base" || c.step == "update") {
      EXPECT_EQ(steps(app, c.step).size(), 2u);
    }
    EXPECT_TRUE(has_line(log_path(), "prepare " + c.step + " failed: " + c.message)) << c.step;
    EXPECT_EQ(read_file(layout.content_dir / "manifest.json"), "the previous manifest");
  }
}

// The temporary files of conversions cut short go before the first step, whatever comes after.
TEST_F(Pipeline, AbandonedConversionFilesGoBeforeTheFirstStep) {
  write_file(layout.base_dir / "base-1.0.0.nsp.part", "cut short");
  write_file(layout.updates_dir / "dlc-0.pack.nsp.part", "cut short");
  s.paths.prodKeys = (tmp / "none.keys").string();
  ASSERT_FALSE(run());
  EXPECT_FALSE(fs::exists(layout.base_dir / "base-1.0.0.nsp.part"));
  EXPECT_FALSE(fs::exists(layout.updates_dir / "dlc-0.pack.nsp.part"));
}

TEST_F(Pipeline, BaseFoldersThatCannotBeMadeEndTheRunWithoutAnEvent) {
  write_file(tmp / "file", "in the way");
  layout = paths::layout_for_data_dir(tmp / "file" / "q");
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The folder " + (tmp / "file").string() +
                           " cannot be created: something that is not a folder is in its place. "
                           "Move it away or remove it.");
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Pipeline, TheEnginesOwnStepsFollowTheConfiguration) {
  layout.native_roots = {tmp / "no runtime"};
  // The online engine's data folder needs a title id of every DLC, which the fixture's lacks.
  s.paths.dlc.clear();
  testing_support::write_file(layout.engines_dir / "online" / "v1.10.6" / "Ryujinx", "elf");
  using Trail = std::vector<std::string>;
  const std::pair<settings::Engine, Trail> cases[] = {
      {settings::Engine::Compat, {"config done"}},
      {settings::Engine::Native,
       {"config done", "native-engine pending", "native pending", "native-engine running",
        "native-engine error"}},
      {settings::Engine::Online,
       {"config done", "online-engine running", "online-engine done", "online running",
        "online done"}},
  };
  for (const auto& [engine, tail] : cases) {
    SCOPED_TRACE(static_cast<int>(engine));
    app.clear();
    s.engine = engine;
    auto r = run();
    EXPECT_EQ(r.has_value(), engine != settings::Engine::Native) << (r ? "" : r.error());
    const Trail all = trail();
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(Trail(all.end() - tail.size(), all.end()), tail);
  }
  // The Emulator engine's configuration is what the online engine's data folder is filled from.
  EXPECT_TRUE(fs::exists(layout.data_dir / "online" / "system" / "prod.keys"));
}

}  // namespace
