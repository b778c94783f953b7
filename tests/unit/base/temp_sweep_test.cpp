#include "base/temp_sweep.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Every entry below `dir` (links not followed), as paths relative to it.
std::set<std::string> tree_of(const fs::path& dir) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it)
    names.insert(it->path().lexically_relative(dir).string());
  return names;
}

// One folder holding each kind of entry a sweep meets: which go depends on what it is asked to
// take; a folder, a link, a FIFO, a held temporary, a held lock file, a user's ".part" file and
// what lies in a sub-folder or behind a link always stay.
TEST(TempSweep, TakesOnlyUnheldLauncherFilesOfTheKindsAsked) {
  // A folder, a link and a FIFO of the launcher's names, a lock file a writer holds, names that
  // are not the launcher's, what lies in sub-folders and a link to a folder elsewhere.
  const std::set<std::string> always = {".qv-00000000000000a1.tmp",
                                        ".qv-00000000000000a2.part",
                                        ".qv-00000000000000a3.tmp",
                                        ".qv-00000000000000b1.lock",
                                        ".qv-0123456789ABCDEF.tmp",
                                        "notes.part",
                                        "movie.mkv.part",
                                        "settings.json",
                                        "sub",
                                        "sub/.qv-00000000000000c1.part",
                                        "linked"};
  struct Case {
    const char* what;
    base::SweepKinds kinds;
    std::set<std::string> also_kept;
  };
  const Case cases[] = {
      {"temporaries only", {}, {".qv-00000000000000b2.lock", "base-1.0.0.nsp.part"}},
      {"and lock files", {.lock_files = true}, {"base-1.0.0.nsp.part"}},
      {"and conversion parts", {.conversion_parts = true}, {".qv-00000000000000b2.lock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path dir = tmp / "data";
    const fs::path outside = tmp / "outside";
    for (const char* name :
         {".qv-0123456789abcdef.tmp", ".qv-0123456789abcdef.part", ".qv-0123456789ABCDEF.tmp",
          ".qv-00000000000000b1.lock", ".qv-00000000000000b2.lock", "base-1.0.0.nsp.part",
          "notes.part", "movie.mkv.part", "settings.json", "sub/.qv-00000000000000c1.part"})
      write_file(dir / name, "x");
    write_file(outside / ".qv-00000000000000d1.tmp", "the link's target");
    fs::create_directories(dir / ".qv-00000000000000a1.tmp");
    fs::create_symlink(outside / ".qv-00000000000000d1.tmp", dir / ".qv-00000000000000a2.part");
    ASSERT_EQ(::mkfifo((dir / ".qv-00000000000000a3.tmp").c_str(), 0600), 0);
    fs::create_directory_symlink(outside, dir / "linked");
    // A writer's lock on a lock file and a writer's own temporary, held while it writes.
    const base::OwnedFd held(
        ::open((dir / ".qv-00000000000000b1.lock").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    auto writing = base::TempFile::create(dir, ".part", 0600);
    ASSERT_TRUE(writing);
    std::vector<std::string> lines;
    const base::SweepLog log = [&](const std::string& line) { lines.push_back(line); };

    base::remove_abandoned_temporaries(tmp.path(), "data", c.kinds, log);

    std::set<std::string> expected = always;
    expected.insert(c.also_kept.begin(), c.also_kept.end());
    expected.insert(writing->path().filename().string());
    EXPECT_EQ(tree_of(dir), expected);
    EXPECT_EQ(read_file(outside / ".qv-00000000000000d1.tmp"), "the link's target");
    std::set<std::string> logged(lines.begin(), lines.end());
    std::set<std::string> removed;
    for (const char* name : {".qv-0123456789abcdef.tmp", ".qv-0123456789abcdef.part",
                             ".qv-00000000000000b2.lock", "base-1.0.0.nsp.part"}) {
      if (expected.contains(name)) continue;
      const bool lock = std::string_view(name).ends_with(".lock");
      removed.insert(std::string("removed abandoned ") + (lock ? "lock file " : "temporary file ") +
                     (dir / name).string());
    }
    EXPECT_EQ(logged, removed);
  }
}

// A folder reached through a link is never swept, whichever step the link is; nor is anything
// outside the root.
TEST(TempSweep, NoFolderThroughALinkOrOutsideTheRoot) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  const fs::path other = tmp / "other";
  const fs::path planted = other / "b" / ".qv-0123456789abcdef.tmp";
  write_file(planted, "x");
  write_file(tmp / ".qv-0123456789abcdef.part", "x");
  fs::create_directories(root / "real");
  fs::create_directory_symlink(other, root / "a");
  fs::create_directory_symlink(other / "b", root / "real" / "b");
  std::vector<std::string> lines;
  const base::SweepLog log = [&](const std::string& line) { lines.push_back(line); };

  for (const fs::path& relative : {fs::path("a/b"), fs::path("real/b"), fs::path(".."),
                                   fs::path("real/../.."), fs::path("missing/b"), tmp.path()}) {
    base::remove_abandoned_temporaries(root, relative, {}, log);
  }

  EXPECT_TRUE(fs::exists(planted));
  EXPECT_TRUE(fs::exists(tmp / ".qv-0123456789abcdef.part"));
  EXPECT_TRUE(lines.empty()) << lines.front();
}

// Writers keep writing while sweeps run at once: no writer's temporary is ever taken from under
// it (each write ends whole at its name), and no two writers ever hold one output lock, although
// the sweep takes the lock files nobody holds.
TEST(TempSweep, SweepsBesideRunningWritersTakeNothingOfTheirs) {
  TempDir tmp;
  const fs::path dir = tmp / "data";
  fs::create_directories(dir);
  constexpr int kWriters = 4;
  constexpr int kRounds = 100;
  std::atomic<int> writers_left{kWriters};
  std::atomic<int> holders{0};
  std::atomic<int> most_holders{0};
  std::atomic<int> failed_writes{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      const fs::path target = dir / ("file-" + std::to_string(w));
      for (int round = 0; round < kRounds; ++round) {
        {
          auto lock = base::OutputLock::acquire(dir / "shared-output");
          if (lock) {
            const int now = holders.fetch_add(1) + 1;
            int most = most_holders.load();
            while (now > most && !most_holders.compare_exchange_weak(most, now)) {
            }
            std::this_thread::yield();
            holders.fetch_sub(1);
          }
        }
        const std::string text = std::to_string(w) + ":" + std::to_string(round);
        if (!base::write_file_atomically(target, text) || read_file(target) != text) {
          failed_writes.fetch_add(1);
        }
      }
      writers_left.fetch_sub(1);
    });
  }
  int sweeps = 0;
  while (writers_left.load() > 0 || sweeps == 0) {
    base::remove_abandoned_temporaries(tmp.path(), "data", {.lock_files = true}, {});
    ++sweeps;
  }
  for (auto& t : writers)
    t.join();

  EXPECT_EQ(failed_writes.load(), 0);
  EXPECT_LE(most_holders.load(), 1);
  std::set<std::string> expected;
  for (int w = 0; w < kWriters; ++w)
    expected.insert("file-" + std::to_string(w));
  EXPECT_EQ(tree_of(dir), expected);
}

}  // namespace
