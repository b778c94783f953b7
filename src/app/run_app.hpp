#pragma once

namespace app {

// Main thread, called once by the program's entry. Builds the shell with the application context,
// the setup hook and the command dispatcher, and runs the window until it closes. The process
// ends inside: a shell that cannot be built ends it with "error while building Quorvan" and the
// reason on standard error.
[[noreturn]] void run_app();

}  // namespace app
