#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "components/detail/download_progress.hpp"
#include "support.hpp"

namespace components_test {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

struct Report {
  std::optional<std::string> detail;
  std::optional<double> fraction;
};

// The adapter with a clock the test moves by hand, started at t = 1000 s.
struct Adapter {
  Time now = Time{} + 1000s;
  std::vector<Report> reports;
  components::DownloadProgressState state{
      [this](std::optional<std::string> d, std::optional<double> f) {
        reports.push_back({std::move(d), f});
      },
      [this] { return now; }};
  Adapter() { state.last = now; }
  void at(std::chrono::milliseconds t, std::uint64_t done, std::uint64_t total) {
    now = Time{} + 1000s + t;
    components::report_download_progress(state, done, total);
  }
};

TEST(DownloadProgress, ThrottlesTo250MsButNeverDropsTheFinalReport) {
  Adapter a;
  a.at(0ms, 100'000, 1'500'000);    // as soon as the download starts: dropped
  a.at(249ms, 200'000, 1'500'000);  // dropped
  a.at(250ms, 300'000, 1'500'000);  // kept
  a.at(400ms, 400'000, 1'500'000);  // dropped
  a.at(100ms, 450'000, 1'500'000);  // a clock reading before the last report: dropped
  a.at(600ms, 1'000'000, 1'500'000);
  a.at(610ms, 1'500'000, 1'500'000);  // final: kept however soon it comes
  ASSERT_EQ(a.reports.size(), 3u);
  EXPECT_EQ(a.reports[0].detail, "Downloading from Corvalis: 0 of 1 MB");
  EXPECT_DOUBLE_EQ(*a.reports[0].fraction, 0.9 * 300'000 / 1'500'000);
  EXPECT_EQ(a.reports[1].detail, "Downloading from Corvalis: 1 of 1 MB");
  EXPECT_DOUBLE_EQ(*a.reports[1].fraction, 0.6);
  EXPECT_EQ(a.reports[2].detail, "Downloading from Corvalis: 1 of 1 MB");
  EXPECT_DOUBLE_EQ(*a.reports[2].fraction, 0.9);
}

TEST(DownloadProgress, MegabytesAreWholeMillionsOfBytesAlsoInItalian) {
  ItalianActive italian;
  Adapter a;
  a.at(300ms, 999'999, 123'456'789);
  a.at(310ms, 123'456'789, 123'456'789);
  ASSERT_EQ(a.reports.size(), 2u);
  EXPECT_EQ(a.reports[0].detail, "Download da Corvalis: 0 di 123 MB");
  EXPECT_EQ(a.reports[1].detail, "Download da Corvalis: 123 di 123 MB");
  EXPECT_DOUBLE_EQ(*a.reports[1].fraction, 0.9);
}

}  // namespace
}  // namespace components_test
