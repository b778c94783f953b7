#include "engine/pump.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine_fixture.hpp"
#include "json/escape.hpp"
#include "within.hpp"

namespace {

using engine_test::EngineTest;
namespace fs = std::filesystem;

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class PumpTest : public EngineTest {
 protected:
  // Runs `child` to its end with one pump per stream, both writing `log`.
  void pump_to_end(process::Child& child, const fs::path& log) {
    std::thread out(engine::pump_output, std::ref(app_), child.take_stdout(), log);
    std::thread err(engine::pump_output, std::ref(app_), child.take_stderr(), log);
    out.join();
    err.join();
    ASSERT_TRUE(child.wait());
  }

  std::vector<std::string> log_lines(const fs::path& log) {
    std::vector<std::string> lines;
    std::string text = testing_support::read_file(log);
    EXPECT_TRUE(text.empty() || text.ends_with('\n'));
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

TEST_F(PumpTest, StructuredLinesBecomeEventsAndEverythingElseIsLogged) {
  const std::string long_line(20000, 'L');
  fs::path program = place(
      "out QV> {\"t\":\"hello\"}\n"
      "out QV> {\"b\":1,\"a\":2,\"b\":3}\n"
      "out QV> 42\n"
      "out QV>{\"t\":1}\n"
      "out QV> not json\n"
      "out QV> {\"t\":1} trailing\n"
      "out plain\n"
      "out\n"
      "rawout " +
      hex("QV> {\"t\":\"perf\"}\r\n") +
      "\n"
      "rawout " +
      hex("bad \xff utf8\r\r\n") +
      "\n"
      "rawout " +
      hex(long_line + "\n") +
      "\n"
      "err on stderr\n"
      "rawout " +
      hex("last line without feed") + "\n");
  process::Child child = start(program);
  pump_to_end(child, engine_log());

  EXPECT_EQ(
      app_.payloads("engine://event"),
      (std::vector<std::string>{R"({"t":"hello"})", R"({"a":2,"b":3})", "42", R"({"t":"perf"})"}));
  const std::vector<std::string> stdout_lines = {
      "QV>{\"t\":1}",          "QV> not json", "QV> {\"t\":1} trailing", "plain", "",
      "bad \xEF\xBF\xBD utf8", long_line,      "last line without feed"};
  // The two streams are pumped apart: each keeps its order, the mix between them is open.
  std::vector<std::string> logged = app_.payloads("engine://log");
  std::vector<std::string> from_stdout;
  for (const auto& p : logged) {
    if (p != json::quote("on stderr")) from_stdout.push_back(p);
  }
  std::vector<std::string> expected_stdout;
  for (const auto& l : stdout_lines)
    expected_stdout.push_back(json::quote(l));
  EXPECT_EQ(from_stdout, expected_stdout);
  EXPECT_EQ(logged.size(), stdout_lines.size() + 1);

  std::vector<std::string> file = log_lines(engine_log());
  std::vector<std::string> file_stdout;
  for (const auto& l : file) {
    if (l != "on stderr") file_stdout.push_back(l);
  }
  EXPECT_EQ(file_stdout, stdout_lines);
  EXPECT_EQ(file.size(), stdout_lines.size() + 1);
}

TEST_F(PumpTest, WithoutEngineLogLinesAreStillEmitted) {
  fs::path program = place("out one\nerr two\n");
  process::Child child = start(program);
  pump_to_end(child, tmp_ / "no-such-folder" / "engine.log");
  std::vector<std::string> logged = app_.payloads("engine://log");
  std::ranges::sort(logged);
  EXPECT_EQ(logged, (std::vector<std::string>{"\"one\"", "\"two\""}));
  EXPECT_FALSE(fs::exists(tmp_ / "no-such-folder"));
}

// Something other than a regular file where engine.log belongs is never opened, and never waited
// for: the lines still arrive as events and the pumps end with the engine.
TEST_F(PumpTest, EngineLogThatIsNoRegularFileIsLeftAlone) {
  struct Case {
    const char* what;
    bool reader;  // a reader holds the FIFO open, so that opening it for writing would succeed
  };
  const Case cases[] = {{"FIFO without a reader", false}, {"FIFO with a reader", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_.clear();
    const fs::path fifo = tmp_ / "logs" / "fifo.log";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    base::OwnedFd reader;
    if (c.reader) reader = base::OwnedFd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // More than a pipe holds: an engine whose output is not drained would block on it.
    std::string script;
    for (int i = 0; i < 100; ++i)
      script += "out " + std::string(1000, 'x') + "\nerr " + std::string(1000, 'y') + "\n";
    process::Child child = start(place(script));
    ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [this, &child, fifo] {
      pump_to_end(child, fifo);
    })) << "the pumps block on engine.log";
    EXPECT_EQ(app_.payloads("engine://log").size(), 200u);
    if (c.reader) {
      char byte;
      EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "nothing is written into the FIFO";
    }
  }
}

// Each line is one write() with O_APPEND: lines of two busy streams never interleave mid-line.
TEST_F(PumpTest, ConcurrentStreamsNeverSplitALine) {
  std::string script;
  for (int i = 0; i < 300; ++i) {
    script += "out " + std::string(3000, 'o') + "\n";
    script += "err " + std::string(3000, 'e') + "\n";
  }
  process::Child child = start(place(script));
  pump_to_end(child, engine_log());
  std::vector<std::string> file = log_lines(engine_log());
  ASSERT_EQ(file.size(), 600u);
  for (const auto& line : file) {
    EXPECT_TRUE(line == std::string(3000, 'o') || line == std::string(3000, 'e'));
  }
}

// While one engine runs with its pipes and engine.log open in the launcher, another child gets
// only its three standard descriptors.
TEST_F(PumpTest, ASecondChildInheritsNothingOfTheFirst) {
  process::Child first = start(place("out started\nsleep 20000\n"));
  engine::start_pump(app_, first.take_stdout(), engine_log());
  engine::start_pump(app_, first.take_stderr(), engine_log());
  ASSERT_TRUE(app_.wait_for("engine://log"));

  fs::path second = testing_support::place_standin(tmp_ / "second" / "quorvan-engine");
  process::Child child = start(second);
  ASSERT_TRUE(child.wait());
  auto records = testing_support::standin_records(second);
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string> fds;
  for (const auto& fd : records[0].find("fds")->items)
    fds.push_back(fd.text);
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(records[0].find("stdinNull")->boolean);

  ASSERT_TRUE(first.kill_and_wait());
  engine::wait_for_pumps();
}

}  // namespace
