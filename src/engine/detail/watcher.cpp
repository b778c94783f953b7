#include "engine/detail/watcher.hpp"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "engine/detail/events.hpp"
#include "engine/detail/native_tail.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"

namespace engine {

namespace {

enum class FirstEvent { Ended, StopRequested };

// Step 1: the end of the engine or the stop request, whichever is ready first. When both are,
// the end wins (either order is correct; this one spares a kill of a finished engine).
FirstEvent wait_first(const process::Child& child, const StopReceiver& stop_rx) {
  for (;;) {
    pollfd fds[2] = {{child.pidfd(), POLLIN, 0}, {stop_rx.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Without poll nothing can be waited for; treat it as the engine's end, whose status
      // then tells what really happened.
      return FirstEvent::Ended;
    }
    if (fds[0].revents != 0) return FirstEvent::Ended;
    if (fds[1].revents != 0) return FirstEvent::StopRequested;
  }
}

std::optional<process::ExitStatus> status_or_none(
    std::expected<process::ExitStatus, process::WaitError> waited) {
  if (!waited) return std::nullopt;
  return *waited;
}

std::string exited_line(std::optional<int> code, bool stopped) {
  std::string line = "engine exited: ";
  line += code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
  if (stopped) line += " (stopped)";
  return line;
}

}  // namespace

void send_terminate(pid_t pid, const std::string& kill_program) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = kill_program;
  spawn_spec.search_path = true;
  spawn_spec.args = {"-TERM", std::to_string(pid)};
  spawn_spec.stdin_mode = process::Stdin::Inherit;
  spawn_spec.stdout_mode = process::Output::Inherit;
  spawn_spec.stderr_mode = process::Output::Inherit;
  auto tool = process::spawn(spawn_spec);
  if (!tool) return;  // a missing tool: the grace period runs out and the engine is killed
  (void)tool->wait();
}

std::optional<std::string> exit_message(std::optional<int> code, bool stopped,
                                        std::chrono::seconds elapsed) {
  if (!code || stopped || *code == 0) return std::nullopt;
  if (*code == 6) {
    return std::string(
        i18n::tr("The engine stopped: the keys are older than the firmware (code 6)"));
  }
  const std::string c = std::to_string(*code);
  if (elapsed.count() > 7) {
    return i18n::fill(i18n::tr("The engine closed with code {c}"), {{"c", c}});
  }
  return i18n::fill(
      i18n::tr("The engine closed right away (code {c}). See System > Latest engine messages."),
      {{"c", c}});
}

void watch_engine(process::Child child, StopReceiver stop_rx,
                  std::optional<native::ExitSender> exit_tx,
                  std::optional<std::filesystem::path> runtime_log,
                  std::filesystem::path engine_log, std::chrono::steady_clock::time_point start,
                  contract::AppHandle& app, const WatchOptions& options) {
  const FirstEvent first = wait_first(child, stop_rx);
  // From here a new launch is accepted: this run no longer takes stop requests.
  stop_rx.close();

  const bool stopped = first == FirstEvent::StopRequested;
  std::optional<process::ExitStatus> status;
  if (!stopped) {
    status = status_or_none(child.wait());
  } else {
    // The child is not reaped yet, so its pid still names it while `kill` runs.
    send_terminate(child.pid(), options.kill_program);
    auto waited = child.wait_for(options.grace);
    if (waited && *waited) {
      status = **waited;
    } else if (!waited) {
      status = status_or_none(child.wait());
    } else {
      logs::log_line("engine did not close in 10 s: killed");
      status = status_or_none(child.kill_and_wait());
    }
  }

  if (exit_tx) exit_tx->fire();
  if (exit_tx && runtime_log) append_native_tail(*runtime_log, engine_log);

  const std::optional<int> code = status ? status->code : std::nullopt;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(options.now() - start);
  const std::optional<std::string> message = exit_message(code, stopped, elapsed);
  logs::log_line(exited_line(code, stopped));
  app.emit(kExit, exit_payload(stopped ? std::nullopt : code, message));
}

void start_watcher(process::Child child, StopReceiver stop_rx,
                   std::optional<native::ExitSender> exit_tx,
                   std::optional<std::filesystem::path> runtime_log,
                   std::filesystem::path engine_log, std::chrono::steady_clock::time_point start,
                   contract::AppHandle& app, WatchOptions options,
                   const process::ThreadStart& start_thread) {
  start_thread([child = std::move(child), stop_rx = std::move(stop_rx),
                exit_tx = std::move(exit_tx), runtime_log = std::move(runtime_log),
                engine_log = std::move(engine_log), start, &app,
                options = std::move(options)]() mutable {
    try {
      watch_engine(std::move(child), std::move(stop_rx), std::move(exit_tx), std::move(runtime_log),
                   std::move(engine_log), start, app, options);
    } catch (...) {
      // Nothing may leave a detached thread (it would end the launcher). The child, owned by
      // the unwound frames, is reaped on the way, and killed first when it still ran.
    }
  });
}

}  // namespace engine
