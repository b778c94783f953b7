#include "discovery/candidates.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "discovery/detail/emulator_settings.hpp"
#include "env_table.hpp"
#include "support.hpp"

namespace {

using discovery_test::TempDir;
using discovery_test::write_file;
using testing::ElementsAre;
using testing::IsEmpty;
namespace fs = std::filesystem;

const auto env_of = testing_support::env_table;

TEST(GameDirOfIniLine, TakesOnlyNonEmptyGamedirsPathKeys) {
  struct Case {
    const char* line;
    std::optional<std::string> dir;
  };
  const Case cases[] = {
      {"Paths\\gamedirs\\1\\path=/home/u/Games", "/home/u/Games"},
      {"gamedirs\\path= spaced value ", " spaced value "},
      {"Paths\\gamedirs\\2\\path=/a=b", "/a=b"},
      {"Paths\\gamedirs\\size=2", std::nullopt},
      {"Paths\\gamedirs\\1\\deep_scan=false", std::nullopt},
      {"Paths\\GameDirs\\1\\path=/x", std::nullopt},
      {"Paths\\gamedirs\\1\\path =/x", std::nullopt},
      {"Paths\\gamedirs\\1\\path=", std::nullopt},
      {"Paths\\gamedirs\\1\\path", std::nullopt},
      {"Paths\\gamedirs\\1\\Path=/x", std::nullopt},
      {"Paths\\gamedirs\\1/path=/x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(discovery::game_dir_of_ini_line(c.line), c.dir) << c.line;
  }
}

TEST(GameDirsOfRyujinxConfig, TakesTheTextsOfTheGameDirsArray) {
  struct Case {
    std::string text;
    std::vector<std::string> dirs;
  };
  const Case cases[] = {
      {R"({"version": 1, "game_dirs": ["/a", 3, null, "/b", ["/c"]]})", {"/a", "/b"}},
      // A byte order mark before the text is skipped.
      {"\xEF\xBB\xBF{\"game_dirs\": [\"/bom\"]}", {"/bom"}},
      // Of a key given twice, the last counts.
      {R"({"game_dirs": ["/first"], "game_dirs": ["/last"]})", {"/last"}},
      {R"({"game_dirs": ["/x"], "game_dirs": "none"})", {}},
      {R"({"game_dirs": "/x"})", {}},
      {R"({"other": ["/x"]})", {}},
      {R"(["/x"])", {}},
      {R"({"game_dirs": ["/x"]} trailing)", {}},
      {R"({"game_dirs": ["/x"],})", {}},
      {"{\"game_dirs\": [\"/bad\xFF\"]}", {}},
      {"", {}},
  };
  TempDir dir;
  const fs::path file = dir.path() / "Config.json";
  for (const auto& c : cases) {
    write_file(file, c.text);
    EXPECT_EQ(discovery::game_dirs_of_ryujinx_config(file), c.dirs) << c.text;
  }
  EXPECT_THAT(discovery::game_dirs_of_ryujinx_config(dir.path() / "missing.json"), IsEmpty());
}

TEST(PushUnique, MergesOnlyEqualTexts) {
  std::vector<std::string> list;
  discovery::push_unique(list, "/a/b");
  discovery::push_unique(list, "/a/b/");
  discovery::push_unique(list, "/a/b");
  discovery::push_unique(list, "/a//b");
  discovery::push_unique(list, "/a/\xff");
  discovery::push_unique(list, "/a/\xfe");  // the same text once made valid UTF-8
  EXPECT_THAT(list, ElementsAre("/a/b", "/a/b/", "/a//b", "/a/\xef\xbf\xbd"));
}

// A home folder holding every kind of source, with the decoys beside them.
class FindCandidates : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path h = home_.path();
    games_ = h / "Games";
    write_file(games_ / "MARIO KART 8 DELUXE.nsz", "x");
    write_file(games_ / "Ids/game [0100152000022000][v0].nsp", "x");
    write_file(games_ / "Updates/game [0100152000022800][v1507328].nsp", "x");
    write_file(games_ / "DLC/x [0100152000023001].nsp", "x");      // DLC id: no match
    write_file(games_ / "Deep/one/Mario Kart 8 Deluxe.nsp", "x");  // two levels down
    write_file(games_ /
                   "Kelvin/Mario \xe2\x84\xaa"
                   "art 8 Deluxe.nsp",
               "x");  // Kelvin sign
    write_file(games_ / "Text/mario kart 8 deluxe.txt", "x");
    write_file(h / "Ryu/Mario Kart 8 Deluxe.NSP", "x");

    write_file(h / ".local/share/yuzu/keys/prod.keys", "header_key = 00\n");
    fs::create_directories(h / ".local/share/eden/keys/prod.keys");  // a folder: ignored
    fs::create_directories(h / ".local/share/yuzu/Firmware 17.0.1");
    write_file(h / ".local/share/yuzu/keys/firmware.zip", "x");
    write_file(h / ".local/share/yuzu/keys/firmware notes.txt", "x");  // neither folder nor zip
    write_file(h / ".config/eden/qt-config.ini",
               "[UI]\r\nPaths\\gamedirs\\1\\deep_scan=false\r\nPaths\\gamedirs\\1\\path=" +
                   games_.string() +
                   "\r\n"
                   "Paths\\gamedirs\\size=1\r\n"
                   "Paths\\GameDirs\\2\\path=" +
                   (h / "Ryu").string() + "\r\nPaths\\gamedirs\\3\\path =" + (h / "Ryu").string() +
                   "\r\nPaths\\gamedirs\\4\\path=\r\n");
    write_file(h / ".config/Ryujinx/Config.json", R"({"version": 1, "game_dirs": [")" +
                                                      (h / "Ryu").string() + R"(", "", 5, ")" +
                                                      games_.string() + R"("]})");
    write_file(h / ".switch/prod.keys", "x");
    fs::create_directories(h / "Switch Firmware");
    fs::create_directories(h / ".switch/not firm ware");
  }

  TempDir home_;
  fs::path games_;
};

TEST_F(FindCandidates, ListsEverySourceInFirstFoundOrder) {
  const fs::path h = home_.path();
  const auto found = discovery::find_candidates(
      env_of({{"HOME", h.string()}, {"XDG_DATA_HOME", "rel/path"}, {"XDG_CONFIG_HOME", ""}}));
  // The walk order puts Ids/ and Kelvin/ before the file names beginning with M.
  EXPECT_THAT(found.gameFolders,
              ElementsAre((games_ / "Ids").string(), (games_ / "Kelvin").string(), games_.string(),
                          (games_ / "Updates").string(), (h / "Ryu").string()));
  EXPECT_THAT(found.keys, ElementsAre((h / ".local/share/yuzu/keys/prod.keys").string(),
                                      (h / ".switch/prod.keys").string()));
  // Each keys file's folder is listed before its parent.
  EXPECT_THAT(found.firmware, ElementsAre((h / ".local/share/yuzu/keys/firmware.zip").string(),
                                          (h / ".local/share/yuzu/Firmware 17.0.1").string(),
                                          (h / "Switch Firmware").string()));
}

TEST_F(FindCandidates, AbsoluteXdgRootsReplaceTheHomeDefaultsButNotRyujinx) {
  const fs::path h = home_.path();
  TempDir xdg;
  write_file(xdg / "data/sudachi/keys/prod.keys", "x");
  write_file(xdg / "config/torzu/sdl2-config.ini",
             "Paths\\gamedirs\\1\\path=" + (h / "Ryu").string() + "\n");
  const auto found =
      discovery::find_candidates(env_of({{"HOME", h.string()},
                                         {"XDG_DATA_HOME", (xdg / "data").string()},
                                         {"XDG_CONFIG_HOME", (xdg / "config").string()}}));
  // Eden's settings under HOME are no longer read; Ryujinx's still are.
  EXPECT_THAT(found.gameFolders, ElementsAre((h / "Ryu").string(), (games_ / "Ids").string(),
                                             (games_ / "Kelvin").string(), games_.string(),
                                             (games_ / "Updates").string()));
  EXPECT_THAT(found.keys, ElementsAre((xdg / "data/sudachi/keys/prod.keys").string(),
                                      (h / ".switch/prod.keys").string()));
}

TEST_F(FindCandidates, SettingsFilesThatAreFifosAreSkippedWithoutWaiting) {
  const fs::path h = home_.path();
  // A FIFO opened for reading would wait for a writer for ever.
  fs::create_directories(h / ".config/yuzu");
  ASSERT_EQ(::mkfifo((h / ".config/yuzu/qt-config.ini").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((h / ".config/yuzu/sdl2-config.ini").c_str(), 0600), 0);
  fs::remove(h / ".config/Ryujinx/Config.json");
  ASSERT_EQ(::mkfifo((h / ".config/Ryujinx/Config.json").c_str(), 0600), 0);
  const auto found = discovery::find_candidates(env_of({{"HOME", h.string()}}));
  // Eden's settings are still read.
  EXPECT_THAT(found.gameFolders, testing::Contains(games_.string()));
  EXPECT_THAT(found.keys, testing::Contains((h / ".switch/prod.keys").string()));
}

TEST_F(FindCandidates, LinkedKeysCountAndOnlyEqualTextsMerge) {
  const fs::path h = home_.path();
  fs::create_directories(h / ".config/Ryujinx/system");
  fs::create_symlink(h / ".switch/prod.keys", h / ".config/Ryujinx/system/prod.keys");
  fs::create_directory_symlink(games_, h / "GamesLink");
  write_file(h / ".config/citron/qt-config.ini",
             "Paths\\gamedirs\\1\\path=" + (h / "GamesLink").string() + "\n");
  const auto found = discovery::find_candidates(env_of({{"HOME", h.string()}}));
  EXPECT_THAT(found.keys, ElementsAre((h / ".local/share/yuzu/keys/prod.keys").string(),
                                      (h / ".config/Ryujinx/system/prod.keys").string(),
                                      (h / ".switch/prod.keys").string()));
  EXPECT_THAT(found.gameFolders, testing::Contains((h / "GamesLink").string()));
  EXPECT_THAT(found.gameFolders, testing::Contains(games_.string()));
}

TEST(FindCandidatesWithoutHome, GivesThreeEmptyLists) {
  TempDir xdg;
  write_file(xdg / "yuzu/keys/prod.keys", "x");
  const auto found = discovery::find_candidates(
      env_of({{"XDG_DATA_HOME", xdg.path().string()}, {"XDG_CONFIG_HOME", xdg.path().string()}}));
  EXPECT_THAT(found.gameFolders, IsEmpty());
  EXPECT_THAT(found.keys, IsEmpty());
  EXPECT_THAT(found.firmware, IsEmpty());
}

}  // namespace
