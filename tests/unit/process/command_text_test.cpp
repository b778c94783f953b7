#include "process/command_text.hpp"

#include <gtest/gtest.h>

namespace {

// The escapes themselves are base::text::quote_debug's (QuoteStyle::Controls); here only that every
// quoted part of the line goes through them.
TEST(CommandText, EveryQuotedPartEscapesWhatCouldBreakALine) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = "/opt/q\nengine";
  spawn_spec.cwd = "/opt/\"q\"";
  spawn_spec.env = {{"QUORVAN_USER_DIR", "/d/\x1buser"}};
  spawn_spec.args = {"bad \xff", "C1 \xC2\x85"};
  EXPECT_EQ(process::command_text(spawn_spec),
            R"(cd "/opt/\"q\"" && QUORVAN_USER_DIR="/d/\u{1b}user" "/opt/q\nengine" "bad \xff" )"
            R"("C1 \u{85}")");
}

TEST(CommandText, RendersFolderSortedEnvironmentProgramAndArguments) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = "/opt/q/engine/quorvan-engine";
  spawn_spec.cwd = "/opt/q/engine";
  spawn_spec.env = {{"QUORVAN_USER_DIR", "/d/user"},
                    {"QUORVAN_CONTENT_DIRS", "/d/content"},
                    {"QUORVAN_LANGUAGE", "en"},
                    {"QUORVAN_TELEMETRY", "1"}};
  spawn_spec.args = {"-f", "/games/base game.nsp"};
  EXPECT_EQ(process::command_text(spawn_spec),
            R"(cd "/opt/q/engine" && QUORVAN_CONTENT_DIRS="/d/content" QUORVAN_LANGUAGE="en" )"
            R"(QUORVAN_TELEMETRY="1" QUORVAN_USER_DIR="/d/user" "/opt/q/engine/quorvan-engine" )"
            R"("-f" "/games/base game.nsp")");

  process::SpawnSpec bare;
  bare.program = "kill";
  bare.args = {"-TERM", "42"};
  EXPECT_EQ(process::command_text(bare), R"("kill" "-TERM" "42")");
}

// The secret is masked in the argument list before anything is rendered, so no escape of it can
// survive into the log whatever characters it holds.
TEST(CommandText, MaskedCopyKeepsEveryFormOfTheSecretOutOfTheText) {
  const std::string password = "p\"a\\s\ns\x01";
  const std::string join = "Racer:" + password + "@10.0.0.2:24872";
  process::SpawnSpec spawn_spec;
  spawn_spec.program = "/e/quorvan-engine";
  spawn_spec.args = {"-m", join, "/g/base.nsp"};

  const std::string text =
      process::command_text(process::masked_copy(spawn_spec, join, "Racer:***@10.0.0.2:24872"));
  EXPECT_EQ(text, R"("/e/quorvan-engine" "-m" "Racer:***@10.0.0.2:24872" "/g/base.nsp")");
  EXPECT_EQ(spawn_spec.args[1], join) << "the child still gets the real argument";

  // Nothing is masked without a secret.
  EXPECT_EQ(process::masked_copy(spawn_spec, "", "***").args, spawn_spec.args);
}

}  // namespace
