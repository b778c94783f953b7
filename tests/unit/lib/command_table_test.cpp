#include "lib/command_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lib_fixture.hpp"

namespace {

using lib::RunsOn;

TEST(CommandTable, HoldsTheTwentyThreeCommandsWithWhereEachRuns) {
  const std::map<std::string, RunsOn> expected = {
      {"get_settings", RunsOn::MainThread},
      {"save_settings", RunsOn::MainThread},
      {"read_log", RunsOn::MainThread},
      {"find_candidates", RunsOn::BlockingPool},
      {"scan_game_folder", RunsOn::BlockingPool},
      {"inspect_keys", RunsOn::BlockingPool},
      {"inspect_firmware", RunsOn::BlockingPool},
      {"system_info", RunsOn::BlockingPool},
      {"launch", RunsOn::Task},
      {"stop_engine", RunsOn::MainThread},
      {"open_online_client", RunsOn::MainThread},
      {"list_mods", RunsOn::MainThread},
      {"set_mod_enabled", RunsOn::MainThread},
      {"mods_folder", RunsOn::MainThread},
      {"open_folder", RunsOn::MainThread},
      {"prepare", RunsOn::MainThread},
      {"cancel_prepare", RunsOn::MainThread},
      {"components_status", RunsOn::BlockingPool},
      {"install_component", RunsOn::MainThread},
      {"list_rooms", RunsOn::Task},
      {"host_room", RunsOn::Task},
      {"stop_room", RunsOn::Task},
      {"room_status", RunsOn::Task},
  };
  std::map<std::string, RunsOn> actual;
  int main_thread = 0, tasks = 0, blocking = 0;
  for (const auto& command : lib::command_table()) {
    actual[std::string(command.name)] = command.runs;
    main_thread += command.runs == RunsOn::MainThread;
    tasks += command.runs != RunsOn::MainThread;
    blocking += command.runs == RunsOn::BlockingPool;
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(main_thread, 12);
  EXPECT_EQ(tasks, 11);
  EXPECT_EQ(blocking, 6);
}

TEST(CommandTable, DeclaresTheJsonArgumentsInDecodingOrder) {
  auto args_of = [](std::string_view name) {
    const auto* command = lib::find_command(name);
    EXPECT_NE(command, nullptr) << name;
    return command->json_args;
  };
  using Args = std::array<std::string_view, 2>;
  EXPECT_EQ(args_of("save_settings"), (Args{"settings", ""}));
  EXPECT_EQ(args_of("launch"), (Args{"engine", "room"}));
  EXPECT_EQ(args_of("set_mod_enabled"), (Args{"name", "enabled"}));
  EXPECT_EQ(args_of("install_component"), (Args{"name", ""}));
  EXPECT_EQ(args_of("get_settings"), (Args{"", ""}));
}

TEST(CommandTable, MatchesNamesExactly) {
  EXPECT_NE(lib::find_command("get_settings"), nullptr);
  for (const char* near_miss : {"Get_settings", "GET_SETTINGS", "get_settings ", "", "get"}) {
    EXPECT_EQ(lib::find_command(near_miss), nullptr) << near_miss;
  }
}

class UnknownCommand : public lib_test::LibTest {};

TEST_F(UnknownCommand, IsRejectedWithTheBridgesTextNamingIt) {
  start();
  lib_test::AnswerBox box;
  lib::invoke_handler(app, "Get_settings", "{}", box.responder());
  ASSERT_EQ(box.count(), 1u);
  auto answer = box.wait();
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, "command Get_settings not found");
}

}  // namespace
