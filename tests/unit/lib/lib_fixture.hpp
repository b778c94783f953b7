#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "contract/responder.hpp"
#include "env_table.hpp"
#include "fake_app.hpp"
#include "i18n/tr.hpp"
#include "lib/detail/workers.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "pending_workers.hpp"
#include "temp_dir.hpp"

namespace lib_test {

using testing_support::read_file;
using testing_support::write_file;

// A fresh temporary folder per test, and start-up run against a data folder inside it with an
// environment that holds only what the test puts in `env`.
class LibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp_.path();
    data = root / "q";
    env["QUORVAN_DATA_DIR"] = data.string();
    lib::worker_bodies() = default_worker_bodies();
    i18n::ITALIAN.store(false);
  }

  lib::StartupEnv startup_env() {
    lib::StartupEnv e;
    e.getenv = testing_support::env_table({env.begin(), env.end()});
    return e;
  }

  // Runs start-up; the test fails when it does not succeed.
  void start() {
    auto result = lib::setup_app(app, startup_env());
    ASSERT_TRUE(result.has_value()) << result.error();
  }

  // Runs one command through the dispatcher and waits for its one answer.
  contract::CommandResult invoke(std::string_view command, std::string_view args = "{}") {
    AnswerBox box;
    lib::invoke_handler(app, command, args, box.responder());
    auto answer = box.wait();
    EXPECT_TRUE(answer.has_value()) << command << " never answered";
    return answer.value_or(contract::CommandResult{false, "<no answer>"});
  }

  testing_support::TempDir tmp_;
  std::filesystem::path root;
  std::filesystem::path data;
  std::map<std::string, std::string> env;
  RecordingApp app;
};

}  // namespace lib_test
