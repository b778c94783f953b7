#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "lib/request.hpp"

namespace lib {

// Where a command's body runs. A task runs on a task thread of the runtime and answers from
// there; a blocking-pool task also does its work on the runtime's blocking pool and waits for it.
enum class RunsOn { MainThread, Task, BlockingPool };

// A command's body: decodes its arguments (supplied ones first, then the JSON ones in the order
// of `json_args`) and runs. It may throw; the dispatcher turns that into an error answer.
using Handler = Answer (*)(const Request&);

// One command of the page: its exact name, where it runs, its JSON argument keys in decoding
// order, and its body.
struct CommandSpec {
  std::string_view name;
  RunsOn runs;
  std::array<std::string_view, 2> json_args;
  Handler handler;
};

inline constexpr std::size_t COMMAND_COUNT = 23;

// The launcher's commands. Immutable; any thread.
const std::array<CommandSpec, COMMAND_COUNT>& command_table();

// The command whose name is exactly `name` (case-sensitive), or nullptr. Any thread.
const CommandSpec* find_command(std::string_view name);

}  // namespace lib
