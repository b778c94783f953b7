// qv-dev script: runs the commands read from standard input in one process, one application state,
// as the window would, printing answers and events as they come. Lines:
//   <command> <json-args>   start the command through the dispatcher without waiting for it; its
//                           answer is printed as "answer <command> <json>" or
//                           "error <command> <text>" when it comes
//   wait <event-name>       block until an event of that name has been printed that no earlier
//                           wait consumed
//   wait-answers            block until every command started so far has answered
//   sleep <ms>              sleep
// Events are printed as "<name> <json>" in the order they were emitted, interleaved with the
// answers; every line is flushed. At the end of input: every answer is awaited, the launcher's exit
// path runs (it ends the programs of a running preparation or installation and stops a hosted
// room), "exit" is printed and the process ends without stopping engines, as the launcher does.
// SIGINT, SIGTERM and SIGHUP end those programs too before they end the driver.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "contract/run_event.hpp"
#include "lib/lib.hpp"
#include "process/thread_start.hpp"
#include "quit_signals.hpp"
#include "subcommand.hpp"

namespace {

// Everything the driver prints goes through one queue and one printer thread, so an emitting
// worker never waits for standard output and the lines keep the order in which they were queued.
class ScriptOutput final : public contract::AppHandle {
 public:
  ScriptOutput() {
    process::start_detached([this] { print_loop(); });
  }

  void emit(std::string_view name, std::string payload_json) override {
    queue(Line{std::string(name), std::string(name) + " " + payload_json, false});
  }

  std::expected<void, std::string> open_with_default_app(std::string_view path_or_url) override {
    // Without a desktop there is nothing to open; say what would have been opened.
    std::fprintf(stderr, "qv-dev: would open %.*s\n", int(path_or_url.size()), path_or_url.data());
    return {};
  }

  // A responder for one started command; its answer is queued like an event.
  contract::Responder responder_for(std::string command) {
    {
      std::lock_guard lock(mutex_);
      ++started_;
    }
    return contract::Responder([this, command = std::move(command)](contract::CommandResult r) {
      std::string text = (r.ok ? "answer " : "error ") + command + " " + r.text;
      queue(Line{std::string(), std::move(text), true});
    });
  }

  // Blocks until an event named `name` has been printed that no earlier call consumed.
  void wait_event(const std::string& name) {
    std::unique_lock lock(mutex_);
    printed_changed_.wait(lock, [&] { return printed_[name] > consumed_[name]; });
    ++consumed_[name];
  }

  // Blocks until every command started so far has had its answer printed.
  void wait_answers() {
    std::unique_lock lock(mutex_);
    printed_changed_.wait(lock, [&] { return answered_ == started_; });
  }

  // Queues `text` and blocks until it has been printed (after everything queued before it).
  void print_and_wait(std::string text) {
    std::uint64_t mine = 0;
    {
      std::lock_guard lock(mutex_);
      mine = ++queued_;
      lines_.push_back(Line{std::string(), std::move(text), false});
    }
    queued_changed_.notify_all();
    std::unique_lock lock(mutex_);
    printed_changed_.wait(lock, [&] { return printed_count_ >= mine; });
  }

 private:
  struct Line {
    std::string event;  // the event's name, empty for other lines
    std::string text;
    bool is_answer = false;
  };

  void queue(Line line) {
    {
      std::lock_guard lock(mutex_);
      ++queued_;
      lines_.push_back(std::move(line));
    }
    queued_changed_.notify_all();
  }

  void print_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      queued_changed_.wait(lock, [this] { return !lines_.empty(); });
      Line line = std::move(lines_.front());
      lines_.pop_front();
      lock.unlock();
      std::fwrite(line.text.data(), 1, line.text.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      lock.lock();
      ++printed_count_;
      if (!line.event.empty()) ++printed_[line.event];
      if (line.is_answer) ++answered_;
      printed_changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable queued_changed_;
  std::condition_variable printed_changed_;
  std::deque<Line> lines_;
  std::uint64_t queued_ = 0;
  std::uint64_t printed_count_ = 0;
  std::map<std::string, std::uint64_t> printed_;
  std::map<std::string, std::uint64_t> consumed_;
  std::uint64_t started_ = 0;
  std::uint64_t answered_ = 0;
};

int run_script(std::span<char* const> args) {
  if (!args.empty()) {
    std::fputs("usage: qv-dev script < lines\n", stderr);
    return 2;
  }
  // Before the printer or any command starts a thread.
  qvdev::end_work_on_quit_signals();
  // Leaked on purpose: tasks, workers and the printer use it until the process ends.
  auto* out = new ScriptOutput();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.ends_with('\r')) line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "wait") {
      out->wait_event(rest);
    } else if (word == "wait-answers") {
      out->wait_answers();
    } else if (word == "sleep") {
      long ms = 0;
      std::from_chars(rest.data(), rest.data() + rest.size(), ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      lib::invoke_handler(*out, word, rest.empty() ? std::string_view("{}") : rest,
                          out->responder_for(word));
    }
  }

  out->wait_answers();
  lib::on_run_event(contract::RunEvent::Exit);
  out->print_and_wait("exit");
  // As the launcher: no destructor runs under a live worker, and running engines stay.
  qvdev::stay_while_quitting();
  std::fflush(stderr);
  ::_exit(0);
}

const qvdev::Register register_script({
    "script",
    "< lines",
    "run the commands read from standard input in one process; print answers and events as they "
    "come (see tools/qv-dev/script.cpp)",
    run_script,
});

}  // namespace
