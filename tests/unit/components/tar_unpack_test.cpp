// The unpacking `tar` ends with the launcher: the process's exit step kills it with the
// decompressor it started, and the unpacking ends as cancelled. The exit step lasts for the rest
// of the process, so the test runs in a process of its own.
#include "components/detail/tar_unpack.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "own_process.hpp"
#include "process/at_exit.hpp"
#include "processes.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace fs = std::filesystem;

namespace {

// The pid of a child of this process whose program is `name`, or -1.
pid_t child_running(std::string_view name) {
  for (const testing_support::ProcessEntry& process : testing_support::all_processes()) {
    if (process.ppid == ::getpid() && process.name == name) return static_cast<pid_t>(process.pid);
  }
  return -1;
}

std::string ends_with_the_launcher() {
  testing_support::TempDir tmp;
  testing_support::Complaints c;
  // An archive that never comes: tar and its decompressor wait at a named pipe.
  const fs::path archive = tmp / "Corvalis.tar.gz";
  const fs::path staging = tmp / "staging";
  fs::create_directories(staging);
  if (::mkfifo(archive.c_str(), 0600) != 0) return "no named pipe";
  std::expected<void, std::string> result;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    result = components::unpack_with_tar(archive, staging);
    returned = true;
  });
  pid_t tar = -1;
  c.expect(testing_support::wait_until([&] { return (tar = child_running("tar")) > 0; }),
           "tar did not start");

  process::end_children_at_exit();
  c.expect(testing_support::wait_until([&] { return returned.load(); }),
           "the unpacking did not end with the launcher");
  // Left waiting, tar gets its archive's end from a writer that closes at once.
  if (!returned.load()) ::close(::open(archive.c_str(), O_WRONLY));
  worker.join();
  c.expect(!result && result.error() == "Cancelled",
           "the unpacking ended with " + (result ? std::string("success") : result.error()));
  // tar led a group of its own.
  c.expect(tar > 0 && testing_support::wait_until(
                          [&] { return testing_support::group_members(tar).empty(); }),
           "tar or its decompressor outlived the launcher");
  return c.text();
}

TEST(TarUnpack, EndsWithTheLauncher) {
  testing_support::expect_in_own_process(ends_with_the_launcher);
}

}  // namespace
