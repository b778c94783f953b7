#include "settings/settings_json.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "json/escape.hpp"
#include "json/parser.hpp"
#include "settings/settings.hpp"

namespace {

// A golden file of this folder, with the build's lobby address put in for its marker.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/unit/settings/golden/" + name,
                   std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << name;
  const std::string marker = "\"@LOBBY_URL@\"";
  if (auto at = text.find(marker); at != std::string::npos) {
    text.replace(at, marker.size(), json::quote(settings::default_lobby_url()));
  }
  return text;
}

settings::Settings read_ok(std::string_view text) {
  auto r = settings::parse_settings(text);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r.value_or(settings::default_settings());
}

std::string read_error(std::string_view text) {
  auto r = settings::parse_settings(text);
  return r ? "<read>" : r.error();
}

TEST(SettingsDefaults, MatchTheTables) {
  const settings::Settings s = settings::default_settings();
  EXPECT_EQ(s.version, 0u);
  EXPECT_EQ(s.engine, settings::Engine::Compat);
  EXPECT_TRUE(s.preset.empty());
  EXPECT_EQ(s.online.hostPort, 24872);
  const std::string url = settings::default_lobby_url();
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  EXPECT_EQ(url.find('/', 8), std::string::npos) << "no path and no trailing slash: " << url;
}

TEST(SettingsWriter, DefaultRecordMatchesTheGoldenFiles) {
  const settings::Settings s = settings::default_settings();
  EXPECT_EQ(settings::to_pretty_json(s), golden("default.pretty.json"));
  EXPECT_EQ(settings::to_compact_json(s), golden("default.compact.json"));
}

settings::Settings custom_record() {
  settings::Settings s;
  s.version = 7;
  s.setupDone = true;
  s.engine = settings::Engine::Native;
  s.preset = "qualità";
  s.paths.gameFolder = "/giochi/MK8 \"deluxe\"";
  s.paths.dlc = {"/d/a.nsp", "C:\\dlc\\b.nsz"};
  s.display.vsync = "mailbox";
  s.online.nickname = "tab\there\nnew\x01\x1f\x7f/";
  s.online.hostPort = 65535;
  s.online.maxPlayers = 4294967295u;
  s.ui.language = "it";
  return s;
}

TEST(SettingsWriter, CustomRecordMatchesTheGoldenFile) {
  EXPECT_EQ(settings::to_pretty_json(custom_record()), golden("custom.pretty.json"));
}

TEST(SettingsWriter, BothFormsReadBackEqual) {
  const settings::Settings s = custom_record();
  EXPECT_EQ(read_ok(settings::to_pretty_json(s)), s);
  EXPECT_EQ(read_ok(settings::to_compact_json(s)), s);
  EXPECT_NE(settings::to_compact_json(s).find("qualità"), std::string::npos);
}

TEST(SettingsReader, EmptyObjectAndMissingSectionsTakeDefaults) {
  EXPECT_EQ(read_ok("{}"), settings::default_settings());
  EXPECT_EQ(read_ok("  \n[]"), settings::default_settings());
  EXPECT_EQ(read_ok(R"({"audio": {}})"), settings::default_settings());

  settings::Settings expected;
  expected.display.vsync = "mailbox";
  EXPECT_EQ(read_ok(R"({"display": {"vsync": "mailbox"}})"), expected);
}

TEST(SettingsReader, UnknownKeysAtAnyLevelAreDroppedOnRewrite) {
  const auto s = read_ok(
      R"({"future": [{"a": 1}, {"b": [null]}], "audio": {"volume": 5, "Volume": "x", "eq": {}},)"
      R"( "ui ": 3})");
  settings::Settings expected;
  expected.audio.volume = 5;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(settings::to_compact_json(s), settings::to_compact_json(expected));
}

TEST(SettingsReader, ArrayFormWorksAtEveryLevel) {
  const auto s = read_ok(R"([3, true, "online", "p", ["g", "b", "u", ["d"]], [false]])");
  EXPECT_EQ(s.version, 3u);
  EXPECT_TRUE(s.setupDone);
  EXPECT_EQ(s.engine, settings::Engine::Online);
  EXPECT_EQ(s.paths.dlc, std::vector<std::string>{"d"});
  EXPECT_TRUE(s.paths.prodKeys.empty());
  EXPECT_FALSE(s.display.fullscreen);
  EXPECT_EQ(s.display.vsync, "fifo");
}

TEST(SettingsReader, RefusesIllTypedValuesWithTheirPosition) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\n  \"audio\": {\n    \"volume\": 80.0\n  }\n}",
       "invalid type: floating point `80.0`, expected u32 at line 3 column 15"},
      {R"({"audio": {"volume": -1}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 22"},
      {R"({"audio": {"volume": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {R"({"online": {"hostPort": 65536}})",
       "invalid value: integer `65536`, expected u16 at line 1 column 25"},
      {R"({"engine": "Compat"})",
       "unknown variant `Compat`, expected one of `native`, `compat`, `online` at line 1 column "
       "12"},
      {R"({"engine": ""})",
       "unknown variant ``, expected one of `native`, `compat`, `online` at line 1 column 12"},
      {R"({"online": {"nickname": null}})",
       "invalid type: null, expected a string at line 1 column 25"},
      {R"({"display": null})", "invalid type: null, expected struct Display at line 1 column 13"},
      {R"({"paths": {"dlc": null}})",
       "invalid type: null, expected a sequence at line 1 column 19"},
      {R"({"display": {"fullscreen": 1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 28"},
      {R"({"display": {"fullscreen": "true"}})",
       "invalid type: string \"true\", expected a boolean at line 1 column 28"},
      {R"({"version": 1, "version": 1})", "duplicate field `version` at line 1 column 16"},
      {R"({"system": {"region": "eur", "region": "usa"}})",
       "duplicate field `region` at line 1 column 30"},
      {"null", "invalid type: null, expected struct Settings at line 1 column 1"},
      {R"({"paths": 1})", "invalid type: integer `1`, expected struct Paths at line 1 column 11"},
      {R"({"system": "x"})",
       "invalid type: string \"x\", expected struct SystemPrefs at line 1 column 12"},
      {R"({"native": true})",
       "invalid type: boolean `true`, expected struct NativePrefs at line 1 column 12"},
      {R"({"ui": []  , "ui": {}})", "duplicate field `ui` at line 1 column 14"},
      {R"({"ui": ["it", "x"]})",
       "invalid length 2, expected struct UiPrefs with at most 1 elements at line 1 column 15"},
  };
  for (const auto& [text, error] : cases)
    EXPECT_EQ(read_error(text), error) << text;
  EXPECT_EQ(
      read_ok(R"({"audio": {"volume": 4294967295}, "online": {"hostPort": 65535}})").audio.volume,
      4294967295u);
}

TEST(SettingsReader, PrefixReaderIgnoresWhatFollowsDocumentReaderDoesNot) {
  EXPECT_EQ(read_ok("{} {\"x\""), settings::default_settings());
  auto whole = settings::parse_settings_document("{}\n\r\t \n");
  EXPECT_TRUE(whole.has_value());
  auto trailing = settings::parse_settings_document("{}\n{}");
  ASSERT_FALSE(trailing.has_value());
  EXPECT_EQ(trailing.error(), "trailing characters at line 2 column 1");
}

TEST(SettingsFromValue, SameRulesWithoutPosition) {
  auto args = json::parse(R"({"settings": {"version": 0, "preset": "", "audio": {"volume": 9}}})");
  ASSERT_TRUE(args.has_value());
  auto s = settings::from_value(*args->find("settings"));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->version, 0u);
  EXPECT_EQ(s->preset, "");
  EXPECT_EQ(s->audio.volume, 9u);

  auto dup = json::parse(R"({"settings": {"audio": {"volume": 1, "volume": 1}}})");
  EXPECT_EQ(settings::from_value(*dup->find("settings")).error(), "duplicate field `volume`");
  EXPECT_EQ(settings::from_value(json::Value::string("x")).error(),
            "invalid type: string \"x\", expected struct Settings");
  EXPECT_EQ(settings::from_value(json::Value::null()).error(),
            "invalid type: null, expected struct Settings");
}

TEST(EngineFromValue, AcceptsExactlyTheThreeTexts) {
  EXPECT_EQ(settings::engine_from_value(json::Value::string("native")), settings::Engine::Native);
  EXPECT_EQ(settings::engine_from_value(json::Value::string("compat")), settings::Engine::Compat);
  EXPECT_EQ(settings::engine_from_value(json::Value::string("online")), settings::Engine::Online);
  EXPECT_EQ(settings::engine_from_value(json::Value::string("Online")).error(),
            "unknown variant `Online`, expected one of `native`, `compat`, `online`");
  EXPECT_FALSE(settings::engine_from_value(json::Value::null()).has_value());
  for (auto e : {settings::Engine::Native, settings::Engine::Compat, settings::Engine::Online}) {
    EXPECT_EQ(
        settings::engine_from_value(json::Value::string(std::string(settings::engine_text(e)))), e);
  }
}

}  // namespace
