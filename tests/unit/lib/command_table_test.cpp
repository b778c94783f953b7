#include "lib/detail/command_table.hpp"

#include <gtest/gtest.h>

#include "lib_fixture.hpp"

namespace {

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
