// Temporaries, output locks and sweeps where locks belong to the process, as on a network home:
// this program's flock is nfs_flock.cpp's record lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "background_process.hpp"
#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "base/temp_sweep.hpp"
#include "temp_dir.hpp"
#include "writers_beside_sweeps.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The exit status of the lock attempt below when another process holds the file.
constexpr int kHeld = 3;

// Whether another process can take an exclusive record lock on `file` now: 0 when it could,
// kHeld when a lock of this process keeps it off.
int lock_from_another_process(const fs::path& file) {
  return testing_support::exit_status(
      testing_support::start_program({QV_PYTHON, "-c",
                                      "import fcntl, sys\n"
                                      "f = open(sys.argv[1], 'r+')\n"
                                      "try:\n"
                                      "    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                      "except OSError:\n"
                                      "    sys.exit(3)\n",
                                      file.string()}));
}

// The stand-in is in effect: a descriptor open for reading gets no exclusive lock, and two
// descriptors of this process both get one.
void expect_process_owned_locks(const fs::path& scratch) {
  write_file(scratch, "x");
  const base::OwnedFd read_only(::open(scratch.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_NE(::flock(read_only.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EBADF);
  const base::OwnedFd one(::open(scratch.c_str(), O_RDWR | O_CLOEXEC));
  const base::OwnedFd two(::open(scratch.c_str(), O_RDWR | O_CLOEXEC));
  EXPECT_EQ(::flock(one.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(::flock(two.get(), LOCK_EX | LOCK_NB), 0);
}

// An abandoned temporary goes, although a descriptor open for reading could not lock it; the
// temporary a writer thread holds stays through sweeps of another thread, and its lock with it:
// another process still finds it held.
TEST(ProcessLocks, AnAbandonedTemporaryGoesAWriterThreadsStays) {
  TempDir tmp;
  expect_process_owned_locks(tmp / "scratch");
  const fs::path dir = tmp / "data";
  const fs::path abandoned = dir / ".qv-0000000000000001.tmp";
  write_file(abandoned, "abandoned");
  std::promise<fs::path> started;
  std::promise<void> go_on;
  std::thread writer([&, go = go_on.get_future()] {
    auto temp = base::TempFile::create(dir, ".part", 0600);
    started.set_value(temp ? temp->path() : fs::path());
    go.wait();
    if (temp && ::write(temp->fd(), "whole", 5) == 5) (void)temp->commit(dir / "download");
  });
  const fs::path held = started.get_future().get();
  ASSERT_FALSE(held.empty());
  std::vector<std::string> lines;
  for (int sweep = 0; sweep < 20; ++sweep) {
    base::remove_abandoned_temporaries(tmp.path(), "data", {},
                                       [&](const std::string& line) { lines.push_back(line); });
  }
  EXPECT_TRUE(fs::exists(held));
  EXPECT_EQ(lock_from_another_process(held), kHeld);
  go_on.set_value();
  writer.join();

  EXPECT_EQ(lines,
            std::vector<std::string>{"removed abandoned temporary file " + abandoned.string()});
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"download"}));
  EXPECT_EQ(read_file(dir / "download"), "whole");
}

// While one thread holds an output's lock, every other thread is refused as if another process
// held it, and the refusals leave the holder's lock in place for other processes; once it is let
// go, another thread takes it.
TEST(ProcessLocks, OneOutputLockPerNameAcrossThreadsAndProcesses) {
  TempDir tmp;
  const fs::path output = tmp / "settings.json";
  auto first = base::OutputLock::acquire(output);
  ASSERT_TRUE(first) << first.error().text();
  const fs::path lock_file = tmp / base::lock_file_name("settings.json");
  ASSERT_TRUE(fs::exists(lock_file));
  int refused = 0;
  std::thread([&] {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto other = base::OutputLock::acquire(output);
      if (!other && base::held_elsewhere(other.error())) ++refused;
    }
  }).join();
  EXPECT_EQ(refused, 20);
  EXPECT_EQ(lock_from_another_process(lock_file), kHeld);

  { auto gone = std::move(*first); }
  bool taken = false;
  std::thread([&] { taken = base::OutputLock::acquire(output).has_value(); }).join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Writer threads write and lock one output over and over while another thread sweeps their
// folder: no temporary is taken from under its writer (each write ends whole at its name), no two
// threads hold the output's lock at once, and nothing is left behind.
TEST(ProcessLocks, WriterThreadsBesideASweepingThread) {
  TempDir tmp;
  fs::create_directories(tmp / "data");
  const auto met = testing_support::run_writers_beside_sweeps(tmp.path(), "data", {});

  EXPECT_EQ(met.failed_writes, 0);
  EXPECT_EQ(met.most_holders, 1);
  EXPECT_EQ(names_in(tmp / "data"), met.expected_names);
}

}  // namespace
