#pragma once

#include <string>
#include <string_view>

namespace lib {

// The text of a command or a piece of work whose subsystem is not in this build yet. Inline, so
// the modules below the dispatcher can answer it too.
inline std::string not_available_text(std::string_view what) {
  return std::string(what) + " is not available in this build yet";
}

}  // namespace lib
