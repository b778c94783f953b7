#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace qvdev {

// One subcommand of the developer driver. `run` gets the arguments after the subcommand's name
// and returns the process exit status.
struct Subcommand {
  std::string_view name;
  std::string_view usage;    // arguments, shown by --help
  std::string_view summary;  // one line, shown by --help
  int (*run)(std::span<char* const> args);
};

// All registered subcommands, in registration order.
std::vector<Subcommand>& subcommands();

// Each subcommand's file registers itself with one static instance of this.
struct Register {
  explicit Register(Subcommand command) { subcommands().push_back(command); }
};

}  // namespace qvdev
