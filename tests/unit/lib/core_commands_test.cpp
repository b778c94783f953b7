#include <gtest/gtest.h>
#include <sys/stat.h>

#include "contract/responder.hpp"
#include "json/escape.hpp"
#include "lib_fixture.hpp"
#include "logs/last_lines.hpp"
#include "logs/log_tail.hpp"
#include "settings/settings_json.hpp"
#include "within.hpp"

namespace {

namespace fs = std::filesystem;

class CoreCommands : public lib_test::LibTest {};

TEST_F(CoreCommands, SaveWritesTheRecordAsItArrivedAndGetAnswersIt) {
  start();
  // Version 0 and an empty preset are kept: the fix-ups belong to loading, not to saving.
  auto saved = invoke("save_settings", R"({"settings":{"version":0,"preset":"","engine":"native",)"
                                       R"("paths":{"dlc":["a\"b","ü"]},"bogus":1}})");
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(saved.text, "null");

  settings::Settings expected;
  expected.engine = settings::Engine::Native;
  expected.paths.dlc = {"a\"b", "ü"};
  EXPECT_EQ(lib_test::read_file(data / "settings.json"), settings::to_pretty_json(expected));
  auto got = invoke("get_settings");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.text, settings::to_compact_json(expected));
}

TEST_F(CoreCommands, SaveSwitchesTheLanguageOnlyAfterASuccessfulWrite) {
  start();
  ASSERT_FALSE(i18n::ITALIAN.load());

  // A folder at the file's name makes the write fail, and the failure names the file.
  fs::create_directory(data / "settings.json");
  auto failed = invoke("save_settings", R"({"settings":{"ui":{"language":"it"}}})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "settings.json: Is a directory (os error 21)");
  EXPECT_FALSE(i18n::ITALIAN.load());
  EXPECT_TRUE(fs::is_empty(data / "settings.json"));
  EXPECT_NE(invoke("get_settings").text.find(R"("ui":{"language":"auto"})"), std::string::npos);

  fs::remove(data / "settings.json");
  ASSERT_TRUE(invoke("save_settings", R"({"settings":{"ui":{"language":"it"}}})").ok);
  EXPECT_TRUE(i18n::ITALIAN.load());
  EXPECT_NE(invoke("get_settings").text.find(R"("ui":{"language":"it"})"), std::string::npos);
}

TEST_F(CoreCommands, RefusedSettingsLeaveTheFileAndTheRecordAlone) {
  start();
  auto answer = invoke("save_settings", R"({"settings":{"audio":{"volume":80.0}}})");
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("invalid args `settings` for command `save_settings`: "))
      << answer.text;
  EXPECT_FALSE(fs::exists(data / "settings.json"));
}

TEST_F(CoreCommands, ReadLogAnswersTheLast200LinesOfTheChosenLog) {
  start();
  std::string engine_log;
  for (int i = 1; i <= 250; ++i)
    engine_log += "line " + std::to_string(i) + "\n";
  lib_test::write_file(data / "logs" / "engine.log", engine_log);

  std::string expected;
  for (int i = 51; i <= 250; ++i) {
    if (i > 51) expected += '\n';
    expected += "line " + std::to_string(i);
  }
  EXPECT_EQ(invoke("read_log", R"({"which":"engine"})").text, json::quote(expected));

  // Any other value names the launcher log, which starts with its two start-up lines.
  for (const char* which :
       {R"({"which":"launcher"})", R"({"which":""})", R"({"which":"ENGINE"})"}) {
    auto answer = invoke("read_log", which);
    ASSERT_TRUE(answer.ok);
    EXPECT_NE(answer.text.find("] Quorvan launcher avviato\\n["), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find("] data=\\\""), std::string::npos) << answer.text;
  }
}

TEST_F(CoreCommands, ReadLogAnswersTheEmptyTextForWhatCannotBeRead) {
  start();
  // No engine has run yet.
  EXPECT_EQ(invoke("read_log", R"({"which":"engine"})").text, "\"\"");
  // Not UTF-8.
  lib_test::write_file(data / "logs" / "engine.log", "ok\n\xff\xfe\n");
  EXPECT_EQ(invoke("read_log", R"({"which":"engine"})").text, "\"\"");
  // A folder.
  fs::remove(data / "logs" / "engine.log");
  fs::create_directory(data / "logs" / "engine.log");
  auto answer = invoke("read_log", R"({"which":"engine"})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "\"\"");
}

// A FIFO or a device at the engine log's place answers the empty text at once; a log far longer
// than what is read of it still answers its last 200 lines.
TEST_F(CoreCommands, ReadLogAnswersPromptlyForFifosDevicesAndHugeLogs) {
  start();
  const fs::path log = data / "logs" / "engine.log";
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  contract::CommandResult answer;
  ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [&] {
    answer = invoke("read_log", R"({"which":"engine"})");
  })) << "read_log waited on a FIFO";
  EXPECT_EQ(answer.text, "\"\"");
  fs::remove(log);
  fs::create_symlink("/dev/zero", log);
  ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [&] {
    answer = invoke("read_log", R"({"which":"engine"})");
  })) << "read_log read a device";
  EXPECT_EQ(answer.text, "\"\"");

  // Megabytes of lines with a two-byte character in each: the part read starts inside a line.
  fs::remove(log);
  std::string text, expected;
  const int lines = 200000;
  for (int i = 1; i <= lines; ++i) {
    const std::string line = "\xc3\xa9 line " + std::to_string(i);
    text += line + "\n";
    if (i > lines - 200) expected += (expected.empty() ? "" : "\n") + line;
  }
  ASSERT_GT(text.size(), 2u * 1024 * 1024);
  lib_test::write_file(log, text);
  EXPECT_EQ(invoke("read_log", R"({"which":"engine"})").text, json::quote(expected));
}

// The last line alone is longer than the part of the log that is read (1 MiB), and that part may
// start inside one of its characters: the answer starts at the first whole character.
TEST_F(CoreCommands, ReadLogCutsALineLongerThanItReadsAtAWholeCharacter) {
  start();
  constexpr std::size_t window = 1024 * 1024;
  const fs::path log = data / "logs" / "engine.log";
  for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
    const std::size_t n = character.size();
    // `into` bytes of a character lie before the part read (none: it starts at a character).
    for (std::size_t into = 0; into < n; ++into) {
      const std::size_t count = window / n + 1;
      const std::size_t tail = (into + window) % n;  // single-byte characters after the others
      std::string line;
      for (std::size_t i = 0; i < count; ++i)
        line += character;
      line += std::string(tail, 'x');
      lib_test::write_file(log, "an older line\n" + line);  // still being written

      const std::size_t skipped = (n - into) % n;
      std::string expected;
      for (std::size_t i = 0; i < (window - tail - skipped) / n; ++i)
        expected += character;
      expected += std::string(tail, 'x');
      const auto answer = invoke("read_log", R"({"which":"engine"})");
      ASSERT_TRUE(answer.ok);
      EXPECT_TRUE(answer.text == json::quote(expected))
          << n << "-byte characters cut after " << into << " bytes: " << answer.text.size()
          << " bytes answered starting " << answer.text.substr(0, 12) << ", "
          << json::quote(expected).size() << " expected";
    }
  }
}

struct TailCase {
  const char* text;
  const char* expected;
};

TEST(LastLines, SplitsOnLineFeedsAndDropsOnlyTheCarriageReturnBeforeOne) {
  const TailCase cases[] = {
      {"", ""},
      {"\n", ""},
      {"a", "a"},
      {"a\n", "a"},
      {"a\r\nb\r\nc\r\n", "a\nb\nc"},
      {"a\n\nb", "a\n\nb"},
      {"a\rb\n", "a\rb"},
      {"a\r", "a\r"},
      {"a\n\n", "a\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logs::last_lines(c.text, 200), c.expected) << ::testing::PrintToString(c.text);
  }
  EXPECT_EQ(logs::last_lines("1\n2\n3\n", 2), "2\n3");
}

}  // namespace
