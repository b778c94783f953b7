#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "lib/detail/request.hpp"

namespace lib {

// Where a command's body runs. A main-thread body runs inside the dispatcher call; a task runs on
// a task thread of the runtime and answers from there; a blocking-pool task also does its work
// on the runtime's blocking pool and waits for it. Only a BlockingPool body may wait on the pool
// (task_runtime.hpp refuses the others), so a row cannot say one thing while its body does another.
enum class RunsOn { MainThread, Task, BlockingPool };

// The word for `runs` that src/lib/COMMANDS.md's "runs" column uses: main, task or pool.
std::string_view runs_name(RunsOn runs);

// A command's body: decodes its arguments (supplied ones first, then the JSON ones in the order
// of `json_args`, through lib/detail/args.hpp) and runs. It may throw; the dispatcher turns that
// into an error answer.
using Handler = Answer (*)(const Request&);

// The most JSON arguments one command reads.
inline constexpr std::size_t kMaxCommandArgs = 2;

// One command of the page: its exact name, where it runs, its JSON argument keys in decoding
// order (unused places empty), and its body. The keys are all the body can read (CommandArgs).
struct CommandSpec {
  std::string_view name;
  RunsOn runs;
  std::array<std::string_view, kMaxCommandArgs> json_args;
  Handler handler;
};

// The launcher's commands. Immutable; any thread.
std::span<const CommandSpec> command_table();

// The command whose name is exactly `name` (case-sensitive), or nullptr. Any thread.
const CommandSpec* find_command(std::string_view name);

}  // namespace lib
