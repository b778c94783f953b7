#pragma once

#include <string_view>

#include "standin.hpp"

namespace standin {

// One role: the program name it answers to and its body. The body checks what it was given, adds
// its fields to ctx.record, calls ctx.write_record() and runs the script; it answers the exit
// status.
struct Role {
  std::string_view name;
  int (*run)(Context& ctx);
};

// The role for `name`, or nullptr.
const Role* find_role(std::string_view name);

}  // namespace standin
