// The shell with a fake backend, for driving the real window under Xvfb. The embedded test page
// runs its checks through the bridge and reports each one with the "report" command; this
// program writes every report, every URI given to the opener, every run event and every end of
// the page's web process to the file named by its first argument, one line each.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/generated_context.hpp"
#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "contract/run_event.hpp"
#include "json/record.hpp"
#include "lib/detail/dispatcher.hpp"
#include "lib/detail/task_runtime.hpp"
#include "shell/shell.hpp"

namespace window_test {
extern const std::span<const shell::EmbeddedFile> embedded_ui_files;
extern const std::span<const std::string_view> embedded_script_hashes;
}  // namespace window_test

namespace {

std::FILE* record_file = nullptr;

// The answer of the page's "hold" while it waits.
std::optional<contract::Responder::Sink> held_answer;

// Any thread. One line per call, flushed at once so a killed process loses nothing.
void record(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(record_file, "%s\n", line.c_str());
  std::fflush(record_file);
}

// The value of "count" in a small JSON object such as {"count":200}.
int count_in(std::string_view args) {
  const auto at = args.find("\"count\":");
  return at == std::string_view::npos ? 0 : std::atoi(std::string(args.substr(at + 8)).c_str());
}

void invoke(contract::AppHandle& app, std::string_view command, std::string_view args,
            contract::Responder::Sink answer) {
  if (command == "echo") {
    answer({true, std::string(args)});
  } else if (command == "fail") {
    answer({false, "plain failure: caf\xc3\xa9 \"quoted\""});
  } else if (command == "echo_later") {
    // Answered from another thread once the command has returned and the main loop runs again.
    auto* returned = new std::promise<void>();
    std::thread([answer, text = std::string(args), after = returned->get_future()] {
      after.wait();
      answer({true, text});
    }).detach();
    g_idle_add(
        [](gpointer promise) -> gboolean {
          auto* returned = static_cast<std::promise<void>*>(promise);
          returned->set_value();
          delete returned;
          return G_SOURCE_REMOVE;
        },
        returned);
  } else if (command == "burst") {
    // Events from a worker thread; the answer comes first, the end marker last.
    const int count = count_in(args);
    answer({true, "null"});
    std::thread([&app, count] {
      for (int i = 0; i < count; ++i)
        app.emit("test://n", std::to_string(i));
      app.emit("test://text", "\"line\\u2028with \\\"quotes\\\" </script>\"");
      app.emit("test://end", "null");
    }).detach();
  } else if (command == "flood") {
    // What the engine's pumps send for the stand-in's flood of WINDOW_TEST_FLOOD lines (every
    // fifth a figures event), from a worker thread, between two record lines: the window
    // benchmark's reference, a page that does the least with them. It starts once the file
    // WINDOW_TEST_FLOOD_GO exists, when the benchmark is ready to measure.
    const char* lines = std::getenv("WINDOW_TEST_FLOOD");
    const int count = lines ? std::atoi(lines) : 0;
    const char* go = std::getenv("WINDOW_TEST_FLOOD_GO");
    answer({true, "null"});
    std::thread([&app, count, go = std::string(go ? go : "")] {
      while (!go.empty() && ::access(go.c_str(), F_OK) != 0)
        ::usleep(10'000);
      static const std::string filler(256, 'x');
      record("flood start");
      for (int i = 0; i < count; ++i) {
        if (i % 5 == 4) {
          app.emit("engine://event",
                   R"({"t":"perf","fps":59.9,"frametime_ms":16.7,"speed":100,"n":)" +
                       std::to_string(i) + "}");
        } else {
          const std::size_t length = 40 + static_cast<std::size_t>((i * 37) % 161);
          std::string line = "line " + std::to_string(i) + " ";
          line.append(filler, 0, length - std::min(length, line.size()));
          app.emit("engine://log", json::to_json(line, json::Style::Compact));
        }
      }
      record("flood done");
    }).detach();
  } else if (command == "starts_work") {
    // Through the launcher's dispatcher: a task command whose work emits its event at once.
    static const lib::CommandSpec command_spec{
        "starts_work", lib::RunsOn::Task, {}, [](const lib::Request& request) -> lib::Answer {
          contract::AppHandle& handle = request.app;
          lib::runtime().spawn([&handle] { handle.emit("test://work", "null"); });
          return "null";
        }};
    lib::dispatch(command_spec, app, json::Value::object({}),
                  contract::Responder(std::move(answer)));
  } else if (command == "hold") {
    // Kept unanswered until a "release" comes, which a later page sends (main thread only).
    record("hold");
    held_answer = std::move(answer);
  } else if (command == "release") {
    // The held answer goes first, to the page that asked for it; then this request's own.
    if (held_answer) std::exchange(held_answer, std::nullopt).value()({true, "\"held\""});
    answer({true, "\"released\""});
  } else if (command == "report") {
    record("report " + std::string(args));
    answer({true, "null"});
  } else if (command == "pick_default") {
    const char* path = std::getenv("WINDOW_TEST_PICK");
    answer({true, std::string("\"") + (path ? path : "") + "\""});
  } else if (command == "mode") {
    const char* mode = std::getenv("WINDOW_TEST_MODE");
    std::string name = mode ? mode : "checks";
    // The page is loaded again after its web process has ended: the first page holds a request,
    // the next one releases it.
    static bool held_once = false;
    if (name == "reload") name = std::exchange(held_once, true) ? "release" : "hold";
    answer({true, "\"" + name + "\""});
  } else {
    answer({false, "unknown command " + std::string(command)});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_test_app <record-file>\n", stderr);
    return 2;
  }
  record_file = std::fopen(argv[1], "a");
  if (record_file == nullptr) return 2;

  shell::Hooks hooks;
  hooks.setup = [](contract::AppHandle&) -> std::expected<void, std::string> {
    record("setup");
    if (const char* failure = std::getenv("WINDOW_TEST_SETUP_ERROR")) {
      return std::unexpected(failure);
    }
    return {};
  };
  hooks.invoke = invoke;
  hooks.run_event = [](contract::RunEvent event) {
    if (event == contract::RunEvent::Ready) record("ready");
    if (event == contract::RunEvent::Exit) record("exit");
  };
  hooks.page_ended = [](std::string_view reason, bool reloading) {
    record("page ended: " + std::string(reason) + (reloading ? ", loaded again" : ", given up"));
  };
  shell::Options options;
  options.open_uri = [](const std::string& uri) -> std::expected<void, std::string> {
    record("open " + uri);
    return {};
  };
  options.page_console_to_stdout = true;

  auto built = shell::Shell::build(
      app::generated_context(window_test::embedded_ui_files, window_test::embedded_script_hashes),
      std::move(hooks), std::move(options));
  if (!built) {
    std::fprintf(stderr, "error while building Quorvan: %s\n", built.error().c_str());
    return 1;
  }
  built->run();
}
