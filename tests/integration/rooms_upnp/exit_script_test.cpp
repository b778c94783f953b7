// The launcher's exit path as `qv-dev script` runs it: a room still hosted when the input ends is
// stopped, its server reaped and its mapping removed, before the process ends.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "process/process.hpp"
#include "processes.hpp"
#include "standin.hpp"
#include "upnp_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class ExitScript : public rooms_test::InNamespaces {
 protected:
  // Runs `qv-dev script` on `input` from a folder of this test's own, since qv-dev finds the room
  // server beside the Emulator engine under its own folder; the stand-in's path goes to `server_`.
  std::expected<process::Finished, process::SpawnError> run_script(const std::string& input) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin / "engine" / "compat");
    std::error_code ec;
    fs::create_hard_link(fs::path(QV_BIN_DIR) / "qv-dev", bin / "qv-dev", ec);
    if (ec) fs::copy_file(fs::path(QV_BIN_DIR) / "qv-dev", bin / "qv-dev");
    testing_support::write_file(bin / "engine" / "compat" / "quorvan-engine", "");
    server_ = testing_support::place_standin(bin / "engine" / "compat" / "quorvan-room");
    testing_support::write_file(dir_ / "input.txt", input);

    process::SpawnSpec spawn_spec;
    spawn_spec.program = "/bin/sh";
    spawn_spec.args = {"-c", "exec \"$0\" script < \"$1\"", (bin / "qv-dev").string(),
                       (dir_ / "input.txt").string()};
    spawn_spec.env = {{"QUORVAN_DATA_DIR", (dir_ / "data").string()},
                      {"HOME", dir_.path().string()},
                      {"LANG", "C"}};
    return process::run_to_end(spawn_spec);
  }

  fs::path server_;
};

TEST_F(ExitScript, ARoomHostedAtTheEndOfTheScriptIsStoppedOnExit) {
  make_lab();
  start_igd();
  ASSERT_TRUE(lab_->in_lan());
  auto finished = run_script("host_room {}\nwait-answers\n");
  ASSERT_TRUE(finished) << finished.error().text();
  EXPECT_EQ(finished->status.code, 0) << finished->err;
  EXPECT_EQ(
      finished->out,
      "answer host_room "
      R"x({"address":"203.0.113.7","port":24872,"upnp":"UDP port 24872 opened on the router (UPnP)"})x"
      "\nexit\n");

  const fs::path& server = server_;
  auto records = testing_support::standin_records(server);
  ASSERT_EQ(records.size(), 1u);
  const pid_t pid = static_cast<pid_t>(std::stoll(records[0].find("pid")->text));
  const bool left_running = testing_support::pid_exists(pid);
  if (left_running) ::kill(pid, SIGKILL);  // a failed exit path leaves nothing behind either
  EXPECT_FALSE(left_running);
  auto sent = actions_from_add();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back().find(R"("action": "DeletePortMapping")"), std::string::npos);
  const std::string log = testing_support::read_file(dir_ / "data" / "logs" / "launcher.log");
  EXPECT_NE(log.find("] room stopped on exit\n"), std::string::npos) << log;
  EXPECT_LT(log.find("] room hosted on 203.0.113.7:24872"), log.find("] room stopped on exit"));
}

// A router that makes the mapping only after the launcher stopped waiting for its answer (its
// own bound or the UPnP client's, whichever ends first): the exit still removes the mapping.
TEST_F(ExitScript, AMappingTheRouterMakesLateIsDeletedOnExit) {
  make_lab();
  start_igd(R"({"add":"late","add_delay":6})");
  ASSERT_TRUE(lab_->in_lan());
  auto finished = run_script("host_room {}\nwait-answers\nsleep 2500\n");
  ASSERT_TRUE(finished) << finished.error().text();
  EXPECT_EQ(finished->status.code, 0) << finished->err;
  EXPECT_TRUE(finished->out.starts_with(
      "answer host_room "
      R"x({"address":"10.231.0.2","port":24872,"upnp":"The router refused to open the port: )x"))
      << finished->out;
  EXPECT_TRUE(finished->out.ends_with("\nexit\n")) << finished->out;
  EXPECT_EQ(mapped_ports(2), std::set<int>{});
  auto sent = actions_from_add();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back().find(R"("action": "DeletePortMapping")"), std::string::npos);
}

}  // namespace
