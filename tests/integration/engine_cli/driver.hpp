#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

// Runs the developer driver as a user's shell would, with exactly the environment given.
namespace engine_cli {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit code, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The path of the developer driver.
inline std::string qv_dev_path() {
  return std::string(QV_BIN_DIR) + "/qv-dev";
}

// Runs the program argv[0] with the environment `env` ("NAME=value" texts), standard input from
// /dev/null; its output streams go through files in `scratch`.
inline Outcome run(std::vector<std::string> argv, const std::vector<std::string>& env,
                   const fs::path& scratch) {
  const fs::path out = scratch / ".qv-out";
  const fs::path err = scratch / ".qv-err";
  std::vector<char*> argp;
  std::vector<char*> envp;
  for (auto& a : argv)
    argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  for (auto& e : env_copy)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Outcome o;
  if (rc != 0) return o;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  o.out = testing_support::read_file(out);
  o.err = testing_support::read_file(err);
  fs::remove(out);
  fs::remove(err);
  return o;
}

// Runs `qv-dev <args>` as run() does.
inline Outcome qv_dev(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const fs::path& scratch) {
  std::vector<std::string> argv = {qv_dev_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(std::move(argv), env, scratch);
}

}  // namespace engine_cli
