#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>

#include "json/parser.hpp"
#include "lib/detail/command_table.hpp"
#include "lib_fixture.hpp"

namespace {

class ArgumentDecoding : public lib_test::LibTest {};

struct BadArgs {
  const char* command;
  const char* key;
  const char* args;
  const char* error;
};

// Each request is at fault in one argument, `key`, with the arguments before it in decoding order
// valid; the answer names the command and that argument and carries the reader's message. Task
// commands give the same answer from their task. Every argument of the command table has a case
// here: that runs each body up to each of its reads, so a key renamed in a body alone fails
// (CommandArgs refuses an undeclared key with a text naming it).
const BadArgs kBadArgs[] = {
    {"save_settings", "settings", "{}",
     "invalid args `settings` for command `save_settings`: missing required key settings"},
    {"save_settings", "settings", R"({"settings":"x"})",
     "invalid args `settings` for command `save_settings`: invalid type: string \"x\", expected "
     "struct Settings"},
    {"read_log", "which", R"({"which":5})",
     "invalid args `which` for command `read_log`: invalid type: integer `5`, expected a string"},
    {"read_log", "which", R"({"which":null})",
     "invalid args `which` for command `read_log`: invalid type: null, expected a string"},
    {"prepare", "engine", R"({"engine":"Compat"})",
     "invalid args `engine` for command `prepare`: unknown variant `Compat`, expected one of "
     "`native`, `compat`, `online`"},
    // Decoding goes left to right: the first bad argument is the one reported.
    {"set_mod_enabled", "name", R"({"enabled":1})",
     "invalid args `name` for command `set_mod_enabled`: missing required key name"},
    {"set_mod_enabled", "enabled", R"({"name":"m","enabled":"true"})",
     "invalid args `enabled` for command `set_mod_enabled`: invalid type: string \"true\", "
     "expected a boolean"},
    {"scan_game_folder", "path", R"({"path":["a"]})",
     "invalid args `path` for command `scan_game_folder`: invalid type: sequence, expected a "
     "string"},
    {"inspect_keys", "path", R"({"path":5})",
     "invalid args `path` for command `inspect_keys`: invalid type: integer `5`, expected a "
     "string"},
    {"inspect_firmware", "path", "{}",
     "invalid args `path` for command `inspect_firmware`: missing required key path"},
    {"launch", "engine", "{}",
     "invalid args `engine` for command `launch`: missing required key engine"},
    {"launch", "room", R"({"engine":"compat","room":5})",
     "invalid args `room` for command `launch`: invalid type: integer `5`, expected struct "
     "RoomTarget"},
    {"open_folder", "which", R"({"which":7})",
     "invalid args `which` for command `open_folder`: invalid type: integer `7`, expected a "
     "string"},
    {"forget_ended_work", "number", "{}",
     "invalid args `number` for command `forget_ended_work`: missing required key number"},
    {"forget_ended_work", "number", R"({"number":"1"})",
     "invalid args `number` for command `forget_ended_work`: invalid type: string \"1\", "
     "expected u64"},
    {"forget_ended_work", "number", R"({"number":-1})",
     "invalid args `number` for command `forget_ended_work`: invalid value: integer `-1`, "
     "expected u64"},
    {"install_component", "name", R"({"name":5})",
     "invalid args `name` for command `install_component`: invalid type: integer `5`, expected a "
     "string"},
};

TEST_F(ArgumentDecoding, RefusesMissingAndWrongTypedArgumentsWithTheBridgesText) {
  start();
  for (const auto& c : kBadArgs) {
    auto answer = invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.text, c.error) << c.command << " " << c.args;
  }
}

TEST(ArgumentCases, CoverEveryArgumentOfTheCommandTable) {
  std::set<std::pair<std::string, std::string>> covered;
  for (const auto& c : kBadArgs)
    covered.emplace(c.command, c.key);
  for (const lib::CommandSpec& command : lib::command_table()) {
    for (std::string_view key : command.json_args) {
      if (key.empty()) continue;
      EXPECT_TRUE(covered.contains({std::string(command.name), std::string(key)}))
          << "no case in kBadArgs refuses the argument `" << key << "` of `" << command.name << "`";
    }
  }
}

// What the readers above stand on: a key the row does not declare is refused, whether or not the
// request holds it; a declared key the request lacks reads as nullptr.
TEST(CommandArgs, ReadOnlyTheKeysOfTheirRowAndNameCommandAndKeyOtherwise) {
  auto request = json::parse(R"({"engine":"compat","rooms":null})");
  ASSERT_TRUE(request);
  const std::array<std::string_view, 2> declared = {"engine", "room"};
  const lib::CommandArgs args("launch", declared, *request);
  auto engine = args.find("engine");
  ASSERT_TRUE(engine && *engine != nullptr);
  EXPECT_EQ((*engine)->text, "compat");
  auto room = args.find("room");
  ASSERT_TRUE(room);
  EXPECT_EQ(*room, nullptr);
  for (std::string_view undeclared : {"rooms", "Engine", ""}) {
    auto read = args.find(undeclared);
    ASSERT_FALSE(read) << undeclared;
    EXPECT_EQ(read.error(), "command `launch` reads argument `" + std::string(undeclared) +
                                "`, which the command table does not declare for it");
  }
}

TEST_F(ArgumentDecoding, IgnoresUndeclaredKeysAndTreatsNoArgumentsAsAnEmptyObject) {
  start();
  EXPECT_TRUE(invoke("get_settings", R"({"unused":[1,2,{"x":null}]})").ok);
  EXPECT_TRUE(invoke("get_settings", "").ok);
}

TEST_F(ArgumentDecoding, RefusesArgumentsThatAreNotJson) {
  start();
  auto answer = invoke("read_log", "{\"which\":");
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("invalid args for command `read_log`: ")) << answer.text;
}

TEST_F(ArgumentDecoding, FailsEveryCommandThatNeedsTheStateBeforeItIsRegistered) {
  lib::register_state(nullptr);
  for (const char* command : {"get_settings", "room_status", "components_status"}) {
    auto answer = invoke(command);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text,
              std::string("state not managed for field `state` on command `") + command + "`");
  }
}

TEST_F(ArgumentDecoding, BadEngineLeavesTheBusyFlagUntouched) {
  start();
  EXPECT_FALSE(invoke("prepare", R"({"engine":""})").ok);
  EXPECT_FALSE(lib::registered_state()->preparing.load());
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
