#pragma once

// Running part of a test in a process of its own, for state that lasts as long as the process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

// What went wrong in a scenario run by expect_in_own_process, one line each.
class Complaints {
 public:
  // Notes `what` unless `holds`.
  void expect(bool holds, const std::string& what) {
    if (!holds) text_ += what + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Runs `scenario` in a newly started copy of the test program (the thread-safe death-test style)
// and fails the test with what it answers (its Complaints' text) unless that is empty. The copy
// runs the test's body again up to this call, so the scenario makes everything it uses itself,
// and frees it (temporary folders, children) before it returns: the copy ends with _Exit.
template <class Scenario>
void expect_in_own_process(Scenario scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string complaints = scenario();
        if (!complaints.empty()) std::fputs(complaints.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(complaints.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace testing_support
