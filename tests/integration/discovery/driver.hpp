#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pkggen.hpp"
#include "temp_dir.hpp"

// Runs commands through the developer driver, as the page would through the dispatcher.
namespace discovery_cli {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

using testing_support::shell_quoted;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::chrono::steady_clock::duration elapsed{};
};

// Runs `qv-dev invoke <command> <args>` in `cwd` with exactly the environment `env` (env -i).
inline Outcome invoke(const fs::path& cwd, const std::vector<std::string>& env,
                      std::string_view command, std::string_view args_json = {}) {
  std::string cmd = "cd " + shell_quoted(cwd.string()) + " && env -i";
  for (const auto& var : env)
    cmd += " " + shell_quoted(var);
  cmd +=
      " " + shell_quoted(std::string(QV_BIN_DIR) + "/qv-dev") + " invoke " + shell_quoted(command);
  if (!args_json.empty()) cmd += " " + shell_quoted(args_json);
  const fs::path out = cwd / ".qv-out", err = cwd / ".qv-err";
  cmd += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
  Outcome o;
  const auto started = std::chrono::steady_clock::now();
  const int raw = std::system(cmd.c_str());
  o.elapsed = std::chrono::steady_clock::now() - started;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = read_file(out);
  o.err = read_file(err);
  fs::remove(out);
  fs::remove(err);
  return o;
}

// Runs one of the package or firmware generators of tests/fixtures/pkggen into `out`.
inline void generate(std::string_view what, const fs::path& out) {
  testing_support::run_pkggen(what, out);
}

}  // namespace discovery_cli
