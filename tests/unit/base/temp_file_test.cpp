#include "base/temp_file.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "background_process.hpp"
#include "base/file_io.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

TEST(TempName, OnlyTheLaunchersOwnShapeCounts) {
  struct Case {
    const char* name;
    bool temp;
    bool lock;
  };
  const Case cases[] = {
      {".qv-0123456789abcdef.tmp", true, false},
      {".qv-0123456789abcdef.part", true, false},
      {".qv-0123456789abcdef.lock", false, true},   // a lock file is no temporary
      {".qv-0123456789ABCDEF.part", false, false},  // the launcher writes lowercase digits
      {".qv-0123456789ABCDEF.lock", false, false},
      {".qv-0123456789abcde.part", false, false},  // 15 digits
      {".qv-0123456789abcde.lock", false, false},
      {".qv-0123456789abcdef0.part", false, false},  // 17 digits
      {".qv-0123456789abcdef.lock.tmp", false, false},
      {"notes.part", false, false},
      {"movie.mkv.part", false, false},
      {"settings.json.tmp", false, false},
      {"qv-0123456789abcdef.part", false, false},
      {"qv-0123456789abcdef.lock", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::is_temp_name(c.name), c.temp) << c.name;
    EXPECT_EQ(base::is_lock_name(c.name), c.lock) << c.name;
  }
  // OutputLock's own lock files have that shape, whatever the output's name.
  for (const char* output : {"settings.json", "", "a name with spaces.tar.gz"})
    EXPECT_TRUE(base::is_lock_name(base::lock_file_name(output))) << output;
}

// Every temporary is a new file of its own, short whatever the target's name, and goes with its
// owner unless it was renamed into place.
TEST(TempFile, EachIsNewShortAndRemovedUnlessCommitted) {
  TempDir tmp;
  std::vector<base::TempFile> held;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto temp = base::TempFile::create(tmp.path(), ".part", 0600);
    ASSERT_TRUE(temp) << temp.error().text();
    const std::string name = temp->path().filename().string();
    EXPECT_TRUE(base::is_temp_name(name)) << name;
    EXPECT_LE(name.size(), 25u);
    EXPECT_TRUE(seen.insert(name).second) << "drawn twice: " << name;
    held.push_back(std::move(*temp));
  }
  EXPECT_EQ(names_in(tmp.path()).size(), 50u);
  ASSERT_EQ(::write(held[0].fd(), "kept", 4), 4);
  ASSERT_TRUE(held[0].commit(tmp / "target"));
  held.clear();
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"target"}));
  EXPECT_EQ(read_file(tmp / "target"), "kept");
}

// A temporary whose name someone else has taken since (a sweep of another launcher, a user) is
// not removed: what sits at the name now is not the writer's.
TEST(TempFile, NeverRemovesWhatItDidNotMake) {
  TempDir tmp;
  auto temp = base::TempFile::create(tmp.path(), ".tmp", 0600);
  ASSERT_TRUE(temp);
  const fs::path name = temp->path();
  fs::remove(name);
  write_file(name, "someone else's");
  temp->discard();
  EXPECT_EQ(read_file(name), "someone else's");
}

TEST(OutputLock, OneWriterPerNameOthersAtOnceRefused) {
  TempDir tmp;
  const fs::path output = tmp / std::string(250, 'n');  // a name near the limit locks as well
  auto first = base::OutputLock::acquire(output);
  ASSERT_TRUE(first) << first.error().text();
  auto second = base::OutputLock::acquire(output);
  ASSERT_FALSE(second);
  EXPECT_TRUE(base::held_elsewhere(second.error()));
  EXPECT_EQ(second.error().text(), std::string(250, 'n') + " is being written by another process");
  // Another name is free, and so is this one once its holder is gone.
  EXPECT_TRUE(base::OutputLock::acquire(tmp / "other"));
  { auto gone = std::move(*first); }
  EXPECT_TRUE(base::OutputLock::acquire(output));
  // Nothing is left behind once every holder has let go: no output, no lock file.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Two processes write one file through the atomic writer 1,000 times each, with different
// contents, while this one reads it: every write succeeds, every read is one write's whole
// content, and no temporary is left.
TEST(WriteFileAtomically, TwoProcessesAtOnceWhileAThirdReads) {
  TempDir tmp;
  const fs::path file = tmp / "settings.json";
  const std::size_t size = 4096;
  ASSERT_TRUE(base::write_file_atomically(file, "first\n"));
  const pid_t a = testing_support::start_program(
      {QV_ATOMIC_WRITER, file.string(), "A", "1000", std::to_string(size)});
  const pid_t b = testing_support::start_program(
      {QV_ATOMIC_WRITER, file.string(), "B", "1000", std::to_string(size)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);

  auto whole = [&](const std::string& text) {
    if (text == "first\n") return true;
    if (text.size() < size + 3 || text.back() != '\n' || text[size] != ':') return false;
    const char tag = text[0];
    if (tag != 'A' && tag != 'B') return false;
    return text.find_first_not_of(tag) == size;
  };
  std::atomic<bool> done{false};
  std::size_t reads = 0, torn = 0;
  std::string example;
  std::thread reader([&] {
    while (!done.load()) {
      auto text = base::read_regular_file(file);
      ++reads;
      if (!text || !whole(*text)) {
        ++torn;
        if (example.empty()) example = text ? text->substr(0, 80) : text.error().text();
      }
    }
  });
  const int a_code = testing_support::exit_status(a);
  const int b_code = testing_support::exit_status(b);
  done = true;
  reader.join();

  EXPECT_EQ(a_code, 0);
  EXPECT_EQ(b_code, 0);
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(torn, 0u) << "of " << reads << " reads, e.g. " << example;
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"settings.json"}));
  const std::string last = read_file(file);
  EXPECT_TRUE(last.ends_with(":999\n")) << last.substr(size);
}

// Two threads of one process (the launch and the preparation writing one configuration file)
// likewise never break each other's writes.
TEST(WriteFileAtomically, TwoThreadsAtOnce) {
  TempDir tmp;
  const fs::path file = tmp / "sdl2-config.ini";
  std::atomic<int> failures{0};
  auto writer = [&](char tag) {
    const std::string body(2000, tag);
    for (int i = 0; i < 300; ++i) {
      if (!base::write_file_atomically(file, body)) ++failures;
    }
  };
  std::thread one(writer, 'x');
  std::thread two(writer, 'y');
  one.join();
  two.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string last = read_file(file);
  EXPECT_TRUE(last == std::string(2000, 'x') || last == std::string(2000, 'y'));
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"sdl2-config.ini"}));
}

}  // namespace
