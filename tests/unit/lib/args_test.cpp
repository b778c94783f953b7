#include <gtest/gtest.h>

#include "lib_fixture.hpp"

namespace {

class ArgumentDecoding : public lib_test::LibTest {};

struct BadArgs {
  const char* command;
  const char* args;
  const char* error;
};

// Each request is at fault in one argument; the answer names the command and that argument and
// carries the reader's message. Task commands give the same answer from their task.
TEST_F(ArgumentDecoding, RefusesMissingAndWrongTypedArgumentsWithTheBridgesText) {
  start();
  const BadArgs cases[] = {
      {"save_settings", "{}",
       "invalid args `settings` for command `save_settings`: missing required key settings"},
      {"save_settings", R"({"settings":"x"})",
       "invalid args `settings` for command `save_settings`: invalid type: string \"x\", "
       "expected struct Settings"},
      {"read_log", R"({"which":5})",
       "invalid args `which` for command `read_log`: invalid type: integer `5`, expected a "
       "string"},
      {"read_log", R"({"which":null})",
       "invalid args `which` for command `read_log`: invalid type: null, expected a string"},
      {"prepare", R"({"engine":"Compat"})",
       "invalid args `engine` for command `prepare`: unknown variant `Compat`, expected one of "
       "`native`, `compat`, `online`"},
      // Decoding goes left to right: the first bad argument is the one reported.
      {"set_mod_enabled", R"({"enabled":1})",
       "invalid args `name` for command `set_mod_enabled`: missing required key name"},
      {"set_mod_enabled", R"({"name":"m","enabled":"true"})",
       "invalid args `enabled` for command `set_mod_enabled`: invalid type: string \"true\", "
       "expected a boolean"},
      {"scan_game_folder", R"({"path":["a"]})",
       "invalid args `path` for command `scan_game_folder`: invalid type: sequence, expected a "
       "string"},
      {"launch", "{}", "invalid args `engine` for command `launch`: missing required key engine"},
  };
  for (const auto& c : cases) {
    auto answer = invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.text, c.error) << c.command << " " << c.args;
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
