// bench_engine_output [LINES...] (default 200000 2000000)
//
// For each line count, in a fresh process of its own (so each count has its own peak RSS):
// the stand-in engine writes that many lines as fast as it can (plain lines of 40 to 200 bytes,
// every fifth one a "QV> " JSON line) on its standard output, and
//   pumps:    the real output pumps take them into engine.log and events, through an application
//             handle that only counts the events;
//   baseline: the least a faithful pump does with the same output: split at LF and append each
//             line without the marker to a file with one write(), nothing else.
// Prints lines per second of both (best of QV_BENCH_RUNS runs, default 3), their ratio and the
// peak RSS of the measuring process. Work files go to $TMPDIR (default /tmp).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/owned.hpp"
#include "contract/app_handle.hpp"
#include "engine/pump.hpp"
#include "process/process.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CountingApp final : public contract::AppHandle {
 public:
  void emit(std::string_view name, std::string payload) override {
    (name == "engine://event" ? events : logs).fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(payload.size(), std::memory_order_relaxed);
  }
  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }
  std::atomic<long long> events{0}, logs{0}, bytes{0};
};

// A work folder with the stand-in engine placed as quorvan-engine, flooding `lines` lines.
struct Work {
  explicit Work(long long lines) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (fs::path(tmp && *tmp ? tmp : "/tmp") / "qv-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::exit(1);
    dir = tmpl;
    engine = dir / "quorvan-engine";
    fs::create_symlink(fs::path(QV_BIN_DIR) / "qv-standin", engine);
    std::FILE* script = std::fopen((engine.string() + ".script").c_str(), "w");
    std::fprintf(script, "flood %lld\n", lines);
    std::fclose(script);
  }
  ~Work() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  process::Child start() {
    process::SpawnSpec spawn_spec;
    spawn_spec.program = engine;
    spawn_spec.cwd = dir;
    spawn_spec.args = {"base.nsp"};
    spawn_spec.stdout_mode = process::Output::Pipe;
    spawn_spec.stderr_mode = process::Output::Pipe;
    auto child = process::spawn(spawn_spec);
    if (!child) {
      std::fprintf(stderr, "the stand-in did not start: %s\n", child.error().text().c_str());
      std::exit(1);
    }
    return std::move(*child);
  }
  fs::path dir, engine;
};

double run_pumps(Work& work, CountingApp& app) {
  const fs::path log = work.dir / "engine.log";
  fs::remove(log);
  const auto start = Clock::now();
  process::Child child = work.start();
  std::thread out(engine::pump_output, std::ref(app), child.take_stdout(), log);
  std::thread err(engine::pump_output, std::ref(app), child.take_stderr(), log);
  out.join();
  err.join();
  (void)child.wait();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The least a faithful pump does.
void bare_pump(int stream, int log) {
  char buffer[8192];
  std::string line;
  for (;;) {
    const ssize_t n = ::read(stream, buffer, sizeof buffer);
    if (n <= 0) break;
    const char* start = buffer;
    const char* end = buffer + n;
    while (start < end) {
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (lf == nullptr) {
        line.append(start, end);
        break;
      }
      line.append(start, lf + 1);
      if (!line.starts_with("QV> ")) {
        [[maybe_unused]] ssize_t w = ::write(log, line.data(), line.size());
      }
      line.clear();
      start = lf + 1;
    }
  }
  if (!line.empty() && !line.starts_with("QV> ")) {
    [[maybe_unused]] ssize_t w = ::write(log, line.data(), line.size());
  }
}

double run_baseline(Work& work) {
  const fs::path path = work.dir / "baseline.log";
  fs::remove(path);
  const auto start = Clock::now();
  process::Child child = work.start();
  const int log = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  base::OwnedFd out_fd = child.take_stdout(), err_fd = child.take_stderr();
  std::thread out(bare_pump, out_fd.get(), log);
  std::thread err(bare_pump, err_fd.get(), log);
  out.join();
  err.join();
  ::close(log);
  (void)child.wait();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int measure(long long lines) {
  const int runs =
      std::max(1, std::atoi(std::getenv("QV_BENCH_RUNS") ? std::getenv("QV_BENCH_RUNS") : "3"));
  Work work(lines);
  CountingApp app;
  double best_pumps = 1e30, best_base = 1e30;
  for (int i = 0; i < runs; ++i) {
    best_base = std::min(best_base, run_baseline(work));
    best_pumps = std::min(best_pumps, run_pumps(work, app));
  }
  const long long logged = app.logs.load() / runs, events = app.events.load() / runs;
  if (logged + events != lines) {
    std::fprintf(stderr, "lost lines: %lld logged + %lld events != %lld\n", logged, events, lines);
    return 1;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double pumps_rate = lines / best_pumps, base_rate = lines / best_base;
  std::printf(
      "%9lld lines: pumps %10.0f lines/s (%.3f s), baseline %10.0f lines/s (%.3f s), ratio %.2f, "
      "peak RSS %ld KiB (%lld log lines, %lld events)\n",
      lines, pumps_rate, best_pumps, base_rate, best_base, pumps_rate / base_rate, usage.ru_maxrss,
      logged, events);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--one") return measure(std::atoll(argv[2]));
  std::vector<std::string> counts;
  for (int i = 1; i < argc; ++i)
    counts.emplace_back(argv[i]);
  if (counts.empty()) counts = {"200000", "2000000"};
  for (const auto& count : counts) {
    process::SpawnSpec spawn_spec;
    spawn_spec.program = "/proc/self/exe";
    spawn_spec.args = {"--one", count};
    spawn_spec.stdout_mode = process::Output::Inherit;
    spawn_spec.stderr_mode = process::Output::Inherit;
    auto child = process::spawn(spawn_spec);
    if (!child) return 1;
    auto status = child->wait();
    if (!status || status->code != 0) return 1;
  }
  return 0;
}
