#include "prepare/detail/step_events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "fake_app.hpp"
#include "i18n/tr.hpp"
#include "support.hpp"

namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  components::MonotonicClock function() {
    return [this] { return now; };
  }
};

struct Call {
  int at_ms;  // since the conversion began
  std::uint64_t done;
  std::uint64_t total;
  bool emitted;
};

TEST(ConversionProgress, EmitsAtMostOncePer200MsAndAlwaysTheFinalCall) {
  i18n::ITALIAN.store(false);
  const Call calls[] = {
      {0, 1, 100, false},    // measured from the start of the package
      {200, 2, 100, false},  // 200 whole ms is not more than 200
      {201, 3, 100, true},   {300, 4, 100, false},
      {401, 5, 100, false},                          // 200 ms after the last event
      {402, 6, 100, true},   {410, 100, 100, true},  // done == total always goes out
      {411, 100, 100, true},
  };
  FakeClock clock;
  lib_test::RecordingApp app;
  auto start = clock.now;
  prepare::ConversionProgress progress(app, "base", "Base game to NSP", clock.function());
  std::size_t expected_events = 0;
  for (const auto& c : calls) {
    clock.now = start + std::chrono::milliseconds(c.at_ms);
    progress(c.done, c.total, "ignored.nca");
    expected_events += c.emitted;
    EXPECT_EQ(app.events().size(), expected_events) << "call at " << c.at_ms << " ms";
  }
  auto events = app.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "prepare://step");
  EXPECT_EQ(events[0].payload, R"({"id":"base","label":"Base game to NSP","state":"running",)"
                               R"("detail":"Decompressing and checking SHA-256","progress":0.03})");
  EXPECT_EQ(events[2].payload, R"({"id":"base","label":"Base game to NSP","state":"running",)"
                               R"("detail":"Decompressing and checking SHA-256","progress":1})");
}

TEST(ConversionProgress, TheRealClockHoldsBackTheFirst200Ms) {
  lib_test::RecordingApp app;
  const auto made = std::chrono::steady_clock::now();
  prepare::ConversionProgress progress(app, "base", "Base game to NSP");
  progress(1, 10, "a.nca");
  // Only meaningful when this thread was not held up for 200 ms on a busy machine.
  if (std::chrono::steady_clock::now() - made < std::chrono::milliseconds(150)) {
    EXPECT_TRUE(app.events().empty());
  }
  app.clear();
  // Real time is what is under test here: once 200 ms of it have passed, the next call is let
  // through.
  std::this_thread::sleep_for(std::chrono::milliseconds(220));
  progress(2, 10, "a.nca");
  EXPECT_EQ(app.events().size(), 1u);
}

TEST(ConversionProgress, ReportsZeroForAnEmptyOutputAndTranslatesTheDetail) {
  FakeClock clock;
  lib_test::RecordingApp app;
  i18n::ITALIAN.store(true);
  std::string detail(i18n::tr("Decompressing and checking SHA-256"));
  prepare::ConversionProgress progress(app, "dlc", "label", clock.function());
  progress(0, 0, "");
  i18n::ITALIAN.store(false);
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].payload, R"({"id":"dlc","label":"label","state":"running","detail":)" +
                                         std::string("\"") + detail + R"(","progress":0})");
}

TEST(StepEvents, RecompileProgressAndNonFiniteProgress) {
  i18n::ITALIAN.store(false);
  lib_test::RecordingApp app;
  prepare::recompile_progress(app, "running", "Translating", 0.25);
  prepare::recompile_progress(app, "done", std::nullopt, std::nullopt);
  prepare::emit_step(app, "x", "y", "error", "a\"b", std::numeric_limits<double>::quiet_NaN());
  prepare::emit_step(app, "x", "y", "running", std::nullopt, 1.5);
  prepare::emit_step(app, "x", "y", "running", std::nullopt,
                     std::numeric_limits<double>::infinity());
  auto events = app.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].payload,
            R"j({"id":"native","label":"Recompiling the game (Native engine)","state":"running",)j"
            R"("detail":"Translating","progress":0.25})");
  EXPECT_EQ(events[1].payload,
            R"j({"id":"native","label":"Recompiling the game (Native engine)","state":"done",)j"
            R"("detail":null,"progress":null})");
  EXPECT_EQ(events[2].payload,
            R"({"id":"x","label":"y","state":"error","detail":"a\"b","progress":null})");
  EXPECT_EQ(events[3].payload,
            R"({"id":"x","label":"y","state":"running","detail":null,"progress":1.5})");
  EXPECT_EQ(events[4].payload,
            R"({"id":"x","label":"y","state":"running","detail":null,"progress":null})");
}

}  // namespace

namespace {

class StepFailure : public prepare_test::WithLog {};

TEST_F(StepFailure, EmitsOneErrorEventLogsAndAnswersTheMessage) {
  i18n::ITALIAN.store(false);
  std::string message = prepare::report_step_failure(app, "dlc", "Extra content", "disk full");
  EXPECT_EQ(message, "disk full");
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].payload, R"({"id":"dlc","label":"Extra content","state":"error",)"
                                     R"("detail":"disk full","progress":null})");
  EXPECT_TRUE(prepare_test::has_line(log_path(), "prepare dlc failed: disk full"));
}

}  // namespace
