#pragma once

#include <string_view>

namespace lib {

// Any thread. Ends the process at once for a broken internal invariant (a thread that cannot be
// started): prints "Quorvan: fatal error: <what>" on standard error and aborts. Never returns.
[[noreturn]] void fatal(std::string_view what);

}  // namespace lib
