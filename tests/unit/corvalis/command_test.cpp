#include "corvalis/command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct LanguageCase {
  const char* language;
  const char* region;
  bool italian;
  const char* name;
  const char* region_name;
};

TEST(CorvalisCommand, LanguageAndRegionNames) {
  const LanguageCase cases[] = {
      {"auto", "eur", true, "Italian", "Europe"},
      {"auto", "eur", false, "BritishEnglish", "Europe"},
      {"", "usa", false, "AmericanEnglish", "USA"},
      {"ja", "jpn", false, "Japanese", "Japan"},
      {"fr", "eur", false, "French", "Europe"},
      {"de", "eur", true, "German", "Europe"},
      {"es", "usa", false, "Spanish", "USA"},
      {"it", "eur", false, "Italian", "Europe"},
      {"pt", "usa", false, "AmericanEnglish", "USA"},
      {"en-US", "usa", false, "AmericanEnglish", "USA"},
      {"IT", "eur", false, "BritishEnglish", "Europe"},
      {"en", "USA", false, "BritishEnglish", "Europe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corvalis::language_name(c.language, c.region, c.italian), c.name)
        << c.language << " " << c.region;
    EXPECT_EQ(corvalis::region_name(c.region), c.region_name) << c.region;
  }
}

TEST(CorvalisCommand, ArgumentsWithAndWithoutAGame) {
  paths::DataLayout layout = paths::layout_for_data_dir("/d");
  settings::Settings s = settings::default_settings();
  s.system.language = "de";
  s.system.region = "jpn";

  auto login = corvalis::build_command("/i", layout, s, std::nullopt);
  EXPECT_EQ(login.program, fs::path("/i/Ryujinx"));
  EXPECT_EQ(login.cwd, fs::path("/i"));
  EXPECT_TRUE(login.env.empty());
  EXPECT_EQ(login.args, (std::vector<std::string>{"-r", "/d/online"}));

  auto game = corvalis::build_command("/i", layout, s, "/c/base.nsp");
  EXPECT_EQ(game.args, (std::vector<std::string>{"-r", "/d/online", "--fullscreen", "--docked-mode",
                                                 "--system-language", "German", "--system-region",
                                                 "Japan", "/c/base.nsp"}));
  s.display.fullscreen = false;
  game = corvalis::build_command("/i", layout, s, "/c/base.nsp");
  EXPECT_EQ(game.args[2], "--docked-mode");
  EXPECT_EQ(game.args.size(), 8u);
}

TEST(CorvalisAccount, NonEmptyAccountFileInEitherPlace) {
  testing_support::TempDir tmp;
  const auto layout = paths::layout_for_data_dir(tmp.path());
  const fs::path first = tmp / "online/corvalis_account.txt";
  const fs::path second = tmp / "online/system/corvalis/corvalis_account.txt";
  EXPECT_FALSE(corvalis::has_account(layout));
  testing_support::write_file(first, "");
  EXPECT_FALSE(corvalis::has_account(layout));
  testing_support::write_file(second, "user");
  EXPECT_TRUE(corvalis::has_account(layout));
  fs::remove(second);
  fs::create_symlink(tmp / "elsewhere", second);  // a dangling link is no account
  EXPECT_FALSE(corvalis::has_account(layout));
  testing_support::write_file(tmp / "elsewhere", "user");
  EXPECT_TRUE(corvalis::has_account(layout));
}

}  // namespace
