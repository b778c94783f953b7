// qv-dev invoke: runs one command through the launcher's dispatcher without a window, prints its
// answer and then the events of the work it started, one per line, until that work has ended.
// SIGINT, SIGTERM and SIGHUP end the programs of a running preparation or installation before they
// end the driver, as the launcher's exit does.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "engine/pump.hpp"
#include "lib/lib.hpp"
#include "quit_signals.hpp"
#include "subcommand.hpp"

namespace {

struct Event {
  std::string name;
  std::string payload;
};

// The application handle of the driver: events are queued and printed by the main thread once the
// command has answered, so the answer always comes first on standard output.
class PrintingAppHandle final : public contract::AppHandle {
 public:
  void emit(std::string_view name, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::move(payload_json)});
    }
    changed_.notify_all();
  }

  std::expected<void, std::string> open_with_default_app(std::string_view path_or_url) override {
    // Without a desktop there is nothing to open; say what would have been opened.
    std::fprintf(stderr, "qv-dev: would open %.*s\n", int(path_or_url.size()), path_or_url.data());
    return {};
  }

  void answer(contract::CommandResult result) {
    {
      std::lock_guard lock(mutex_);
      result_ = std::move(result);
    }
    changed_.notify_all();
  }

  contract::CommandResult wait_for_answer() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return result_.has_value(); });
    return *result_;
  }

  // Prints every queued event; with `until`, keeps waiting and printing until an event of that
  // name has been printed.
  void print_events(std::optional<std::string_view> until) {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!events_.empty()) {
        Event event = std::move(events_.front());
        events_.pop_front();
        lock.unlock();
        std::fprintf(stdout, "%s %s\n", event.name.c_str(), event.payload.c_str());
        std::fflush(stdout);
        lock.lock();
        if (until && event.name == *until) return;
      }
      if (!until) return;
      changed_.wait(lock, [this] { return !events_.empty(); });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  std::optional<contract::CommandResult> result_;
};

// The event that ends the work a command starts, for the commands whose work outlives their
// answer.
std::optional<std::string_view> final_event_of(std::string_view command) {
  if (command == "prepare") return "prepare://done";
  if (command == "install_component") return "component://done";
  if (command == "launch") return "engine://exit";
  if (command == "open_online_client") return "online://closed";
  return std::nullopt;
}

// Ends the process without running destructors: worker threads may still be running.
[[noreturn]] void finish(int status) {
  qvdev::stay_while_quitting();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

int run_invoke(std::span<char* const> args) {
  if (args.empty() || args.size() > 2) {
    std::fputs("usage: qv-dev invoke <command> [json-args]\n", stderr);
    return 2;
  }
  std::string_view command = args[0];
  std::string_view args_json = args.size() == 2 ? std::string_view(args[1]) : "{}";
  // Before the command starts any thread.
  qvdev::end_work_on_quit_signals();

  // Leaked on purpose: tasks and workers keep using the handle until the process ends.
  auto* app = new PrintingAppHandle();

  lib::invoke_handler(
      *app, command, args_json,
      contract::Responder([app](contract::CommandResult r) { app->answer(std::move(r)); }));
  contract::CommandResult result = app->wait_for_answer();
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", result.text.c_str());
    app->print_events(std::nullopt);
    finish(1);
  }
  std::fprintf(stdout, "%s\n", result.text.c_str());
  std::fflush(stdout);
  app->print_events(final_event_of(command));
  if (command == "launch") {
    // The engine's output may go on after its exit (a child of the engine holding its output):
    // print until both output pumps have ended.
    engine::wait_for_pumps();
    app->print_events(std::nullopt);
  }
  finish(0);
}

const qvdev::Register register_invoke({
    "invoke",
    "<command> [json-args]",
    "run one command without a window; print its answer, then its events until its work ends",
    run_invoke,
});

}  // namespace
