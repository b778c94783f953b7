#pragma once

#include <atomic>

namespace qvdev {

// Starts the backend the way the launcher does (data folder, launcher log, settings and message
// language from the environment), without a window. On failure prints the reason on standard
// error and answers false. Only the first call starts; later ones answer its outcome.
bool start_like_launcher();

// Makes SIGINT and SIGTERM set the returned flag instead of ending the process, so a long
// operation can end through its cancel path.
const std::atomic<bool>& cancel_on_signals();

}  // namespace qvdev
