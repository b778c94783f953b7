#pragma once

#include <atomic>

namespace qvdev {

// Starts the backend the way the launcher does (the data folder's lock, then data folder, launcher
// log, settings and message language from the environment), without a window. Answers 0, or the
// exit status after printing the reason on standard error: 2 when another process (a launcher,
// another qv-dev) has the data folder open, which is then left exactly as it was; 1 for any
// other failure. Only the first call starts; later ones answer its outcome.
int start_like_launcher();

// Makes SIGINT and SIGTERM set the returned flag instead of ending the process, so a long
// operation can end through its cancel path.
const std::atomic<bool>& cancel_on_signals();

}  // namespace qvdev
