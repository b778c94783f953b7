#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "driver.hpp"
#include "i18n/tr.hpp"

namespace {

using discovery_cli::generate;
using discovery_cli::invoke;
using discovery_cli::TempDir;
using discovery_cli::write_file;
using nlohmann::json;
using testing::ElementsAre;
using testing::StartsWith;
namespace fs = std::filesystem;

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

std::string path_arg(const fs::path& path) {
  return json{{"path", path.string()}}.dump();
}

std::vector<std::string> names_of(const json& list) {
  std::vector<std::string> names;
  for (const auto& c : list)
    names.push_back(c["fileName"].get<std::string>());
  return names;
}

// Each test gets a fake home for the driver and a folder to work in.
class DiscoveryCommands : public testing::Test {
 protected:
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    extra.push_back("HOME=" + home_.path().string());
    return extra;
  }
  TempDir home_;
  TempDir work_;
};

TEST_F(DiscoveryCommands, ScanGameFolderSortsAGeneratedFolderPromptly) {
  TempDir pkgs;
  generate("packages", pkgs.path());
  const fs::path g = work_ / "Games";
  auto put = [&](const char* dest, const char* fixture) {
    fs::create_directories((g / dest).parent_path());
    fs::copy_file(pkgs / fixture, g / dest);
  };
  put("Base.nsp", "cnmt-version-0.nsp");
  put("Update 304 a.nsp", "cnmt-update-304.nsp");
  put("Update 304 b.nsp", "cnmt-update-304.nsp");
  put("Update 401.nsp", "cnmt-update-401.nsp");
  put("dlc.nsp", "dlc.nsp");
  put("other game.nsp", "other-game.nsp");
  put("broken.nsp", "not-a-package.nsp");
  fs::create_symlink(g / "nowhere", g / "dangling.nsp");
  ASSERT_EQ(::mkfifo((g / "x.nsp").c_str(), 0600), 0);
  put("sub/deeper/nested.nsp", "cnmt-version-0.nsp");

  const auto o = invoke(work_.path(), env(), "scan_game_folder", path_arg(g));
  ASSERT_EQ(o.status, 0) << o.err;
  // A FIFO opened blocking would hang for ever: the bound only guards against that.
  EXPECT_LT(o.elapsed, std::chrono::seconds(60));
  const json scan = json::parse(o.out);
  EXPECT_EQ(scan["folder"], g.string());
  EXPECT_EQ(scan["base"]["fileName"], "Base.nsp");
  EXPECT_EQ(scan["base"]["note"], nullptr);
  EXPECT_EQ(scan["update"]["fileName"], "Update 401.nsp");
  EXPECT_EQ(scan["update"]["version"], 0x170000);
  EXPECT_EQ(scan["update"]["displayVersion"], "4.0.1");
  EXPECT_EQ(scan["update"]["note"], nullptr);
  EXPECT_THAT(names_of(scan["dlc"]), ElementsAre("dlc.nsp"));
  EXPECT_THAT(names_of(scan["others"]), ElementsAre("other game.nsp"));
  EXPECT_EQ(scan["others"][0]["titleId"], "01006F8002326000");
  EXPECT_THAT(scan["problems"].get<std::vector<std::string>>(),
              ElementsAre((g / "broken.nsp").string() + ": not a PFS0 container (bad magic)",
                          (g / "dangling.nsp").string() +
                              ": i/o error: No such file or directory (os error 2)",
                          StartsWith((g / "x.nsp").string() + ": i/o error: ")));
  // The answer is the compact record, keys in their fixed order.
  EXPECT_THAT(o.out, StartsWith(R"({"folder":")"));
  EXPECT_NE(o.out.find(R"(,"base":{"path":")"), std::string::npos);
  EXPECT_NE(
      o.out.find(R"(","fileName":"Base.nsp","container":"nsp","titleId":"0100152000022000",)"
                 R"("kind":"base","version":0,"displayVersion":"1.0.0","solid":false,"size":)"),
      std::string::npos);
}

TEST_F(DiscoveryCommands, ScanGameFolderOnAnEmptyFolderReportsBothMissingPackages) {
  fs::create_directories(work_ / "empty");
  const auto o = invoke(work_.path(), env(), "scan_game_folder", path_arg(work_ / "empty"));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(trimmed(o.out),
            R"({"folder":")" + (work_ / "empty").string() +
                R"(","base":null,"update":null,"dlc":[],"others":[],"problems":["The base game )"
                R"((0100152000022000) is missing.","The update (0100152000022800) is missing: )"
                R"(4.0.1 is needed."]})");
}

TEST_F(DiscoveryCommands, ScanGameFolderRefusesAFileInTheActiveLanguage) {
  write_file(work_ / "file.nsp", "x");
  const auto english =
      invoke(work_.path(), env(), "scan_game_folder", path_arg(work_ / "file.nsp"));
  EXPECT_NE(english.status, 0);
  EXPECT_EQ(english.out, "");
  EXPECT_EQ(trimmed(english.err), "The folder does not exist");

  const auto italian = invoke(work_.path(), env({"LANG=it_IT.UTF-8"}), "scan_game_folder",
                              path_arg(work_ / "file.nsp"));
  i18n::ITALIAN = true;
  const std::string expected(i18n::tr("The folder does not exist"));
  i18n::ITALIAN = false;
  EXPECT_NE(expected, "The folder does not exist");
  EXPECT_NE(italian.status, 0);
  EXPECT_EQ(trimmed(italian.err), expected);
}

TEST_F(DiscoveryCommands, FindCandidatesListsTheFakeHomesSourcesInOrder) {
  const fs::path h = home_.path();
  const fs::path games = h / "Games";
  write_file(games / "MARIO KART 8 DELUXE.nsz", "x");
  write_file(games / "x [0100152000023001].nsp", "x");
  write_file(games / "Dlc/x [0100152000023001].nsp", "x");
  write_file(games / "Deep/one/Mario Kart 8 Deluxe.nsp", "x");
  write_file(h / "Ryu/sub/[0100152000022000].nsp", "x");
  write_file(h / ".local/share/yuzu/keys/prod.keys", "x");
  fs::create_directories(h / ".local/share/yuzu/keys/Firmware 17.0.1");
  fs::create_directories(h / ".local/share/suyu/keys/prod.keys");
  write_file(h / ".config/eden/qt-config.ini",
             "Paths\\gamedirs\\1\\path=" + games.string() +
                 "\nPaths\\gamedirs\\size=1\nPaths\\gamedirs\\1\\deep_scan=false\n"
                 "Paths\\GameDirs\\2\\path=" +
                 (h / "Ryu").string() + "\nPaths\\gamedirs\\3\\path =" + (h / "Ryu").string() +
                 "\nPaths\\gamedirs\\4\\path=\n");
  write_file(h / ".config/Ryujinx/Config.json",
             json{{"game_dirs", {(h / "Ryu").string(), games.string()}}}.dump());
  write_file(h / ".switch/prod.keys", "x");
  fs::create_directories(h / "Switch Firmware");
  write_file(h / "firmware.txt", "x");

  const auto o = invoke(work_.path(), env({"XDG_DATA_HOME=rel/path"}), "find_candidates");
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::ordered_json expected = {
      {"gameFolders", {games.string(), (h / "Ryu/sub").string()}},
      {"keys",
       {(h / ".local/share/yuzu/keys/prod.keys").string(), (h / ".switch/prod.keys").string()}},
      {"firmware",
       {(h / ".local/share/yuzu/keys/Firmware 17.0.1").string(),
        (h / "Switch Firmware").string()}}};
  // Compared as text: the lists' order and the compact form both count.
  EXPECT_EQ(trimmed(o.out), expected.dump());
}

TEST_F(DiscoveryCommands, FindCandidatesWithoutHomeGivesThreeEmptyLists) {
  const auto o = invoke(work_.path(), {}, "find_candidates");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(trimmed(o.out), R"({"gameFolders":[],"keys":[],"firmware":[]})");
}

TEST_F(DiscoveryCommands, InspectKeysWithAndWithoutTitleKeys) {
  const std::string keys =
      "header_key = 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
      "aes_kek_generation_source = 01\naes_key_generation_source = 02\n"
      "key_area_key_application_00 = 03\nmaster_key_00 = 04\nmaster_key_10 = 05\n"
      "titlekek_00 = 06\n";
  write_file(work_ / "a/prod.keys", keys);
  write_file(work_ / "a/title.keys", "0100 = 00\n0200 = 01\n");
  write_file(work_ / "b/prod.keys", "master_key_03 = 00\n");

  const auto with = invoke(work_.path(), env(), "inspect_keys", path_arg(work_ / "a/prod.keys"));
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(trimmed(with.out),
            R"({"path":")" + (work_ / "a/prod.keys").string() +
                R"(","ok":true,"count":7,"hasHeaderKey":true,"maxMasterKeyRevision":16,)"
                R"("missingRequired":[],"titleKeysPath":")" +
                (work_ / "a/title.keys").string() + R"(","titleKeysCount":2})");

  const auto without = invoke(work_.path(), env(), "inspect_keys", path_arg(work_ / "b/prod.keys"));
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(trimmed(without.out),
            R"({"path":")" + (work_ / "b/prod.keys").string() +
                R"(","ok":false,"count":1,"hasHeaderKey":false,"maxMasterKeyRevision":3,)"
                R"("missingRequired":["header_key","aes_kek_generation_source",)"
                R"("aes_key_generation_source","key_area_key_application_00","master_key_00",)"
                R"("titlekek_00"],"titleKeysPath":null,"titleKeysCount":null})");

  const auto missing = invoke(work_.path(), env(), "inspect_keys", path_arg(work_ / "c/prod.keys"));
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(trimmed(missing.err), "No such file or directory (os error 2)");
}

TEST_F(DiscoveryCommands, InspectFirmwareOnAFolderAZipAndAMissingPath) {
  generate("firmware", work_ / "fw");
  const auto folder =
      invoke(work_.path(), env(), "inspect_firmware", path_arg(work_ / "fw/Firmware 17.0.1"));
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(trimmed(folder.out),
            R"({"path":")" + (work_ / "fw/Firmware 17.0.1").string() +
                R"(","ok":true,"ncaCount":2,"versionHint":"17.0.1","isZip":false})");

  const auto zip =
      invoke(work_.path(), env(), "inspect_firmware", path_arg(work_ / "fw/Firmware 17.0.1.zip"));
  ASSERT_EQ(zip.status, 0) << zip.err;
  EXPECT_EQ(trimmed(zip.out),
            R"({"path":")" + (work_ / "fw/Firmware 17.0.1.zip").string() +
                R"(","ok":true,"ncaCount":2,"versionHint":"17.0.1","isZip":true})");

  const auto missing =
      invoke(work_.path(), env(), "inspect_firmware", path_arg(work_ / "fw/none.zip"));
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(trimmed(missing.err), "i/o error: No such file or directory (os error 2)");
}

TEST_F(DiscoveryCommands, APathArgumentMustBeText) {
  const auto o = invoke(work_.path(), env(), "inspect_keys", R"({"path":5})");
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("path"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("inspect_keys"), std::string::npos) << o.err;
}

}  // namespace
