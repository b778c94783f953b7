#include "base/temp_sweep.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "as_a_user.hpp"
#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "temp_dir.hpp"
#include "writers_beside_sweeps.hpp"
#include "written_ago.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using testing_support::written_ago;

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

// A folder the user moved elsewhere and linked back is swept as its writers reach it, whichever
// step the link is, the root included; a link at a temporary's own name is never followed, and
// nothing outside the root (a climbing or absolute folder) nor beside a link's target is touched.
TEST(TempSweep, ThroughLinkedFoldersNeverThroughALinkAtANameNorOutsideTheRoot) {
  TempDir tmp;
  const fs::path disk = tmp / "disk";
  const fs::path root = tmp / "root";  // a link to disk/data
  const std::string name = ".qv-0123456789abcdef.tmp";
  for (const char* folder : {"data", "downloads", "content/base", "beside"})
    write_file(disk / folder / name, "abandoned");
  write_file(tmp / name, "above the root");
  write_file(disk / "outside.part", "the link's target");
  fs::create_directory_symlink(disk / "data", root);
  fs::create_directory_symlink(disk / "downloads", disk / "data" / "downloads");
  fs::create_directories(disk / "data" / "real");
  fs::create_directory_symlink(disk / "content", disk / "data" / "real" / "content");
  fs::create_symlink(disk / "outside.part", disk / "downloads" / ".qv-00000000000000a2.part");
  std::vector<std::string> lines;
  const base::SweepLog log = [&](const std::string& line) { lines.push_back(line); };

  for (const fs::path& relative :
       {fs::path(""), fs::path("downloads"), fs::path("real/content/base"), fs::path(".."),
        fs::path("real/../.."), fs::path("missing/b"), disk / "beside"}) {
    base::remove_abandoned_temporaries(root, relative, {}, log);
  }

  EXPECT_EQ(tree_of(disk),
            (std::set<std::string>{"data", "data/downloads", "data/real", "data/real/content",
                                   "downloads", "downloads/.qv-00000000000000a2.part", "content",
                                   "content/base", "beside", "beside/" + name, "outside.part"}));
  EXPECT_EQ(read_file(disk / "outside.part"), "the link's target");
  EXPECT_EQ(read_file(tmp / name), "above the root");
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "removed abandoned temporary file " + (root / name).string(),
                "removed abandoned temporary file " + (root / "downloads" / name).string(),
                "removed abandoned temporary file " + (root / "real/content/base" / name).string(),
            }));
}

// The lines of the sweeps of `relatives` below `root`, run as a user who cannot open what root
// made: as nobody, in a child, when this test runs as root (root opens every file), else as this
// user.
std::set<std::string> sweep_lines_as_a_user(const fs::path& root,
                                            const std::vector<fs::path>& relatives) {
  const std::string text = testing_support::as_a_user([&] {
    std::string lines;
    for (const fs::path& relative : relatives) {
      base::remove_abandoned_temporaries(root, relative, {},
                                         [&](const std::string& line) { lines += line + "\n"; });
    }
    return lines;
  });
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.insert(line);
  return lines;
}

// What the sweep cannot take it says in the log: a temporary it cannot open (left by a start as
// root), once per folder one it cannot read; a folder that is not there it passes over in
// silence. A temporary it may read but not write it still takes, where its folder lets it.
TEST(TempSweep, SaysWhichFileAndFolderItCannotOpen) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path closed = data / "closed";
  const fs::path unopenable = data / ".qv-0000000000000001.tmp";
  const fs::path read_only = data / ".qv-0000000000000002.part";
  write_file(unopenable, "a start as root");
  write_file(read_only, "a start as root, readable by all");
  write_file(closed / ".qv-0000000000000003.tmp", "abandoned");
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(unopenable.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  if (::geteuid() == 0) {  // the user's folders, root's files
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const fs::path& folder : {data, closed})
      ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0300), 0);

  const std::set<std::string> lines =
      sweep_lines_as_a_user(tmp.path(), {"data", "data/closed", "data/missing", "data/closed/x"});
  ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);

  EXPECT_EQ(lines, (std::set<std::string>{
                       "abandoned temporary file " + unopenable.string() +
                           " not removed: Permission denied (os error 13)",
                       "removed abandoned temporary file " + read_only.string(),
                       "folder " + closed.string() + " not swept: Permission denied (os error 13)",
                   }));
  EXPECT_TRUE(fs::exists(unopenable));
  EXPECT_FALSE(fs::exists(read_only));
  EXPECT_EQ(read_file(closed / ".qv-0000000000000003.tmp"), "abandoned");
}

// Runs `body` on a thread of its own on which every flock fails with `error`, as on a file system
// that cannot lock (a network home whose lock service is down): a seccomp filter of that thread
// alone, gone with it. False when the filter could not be set.
bool on_a_thread_where_flock_fails(int error, const std::function<void()>& body) {
  bool filtered = false;
  std::thread([&] {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xffff)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{.len = static_cast<unsigned short>(std::size(rules)), .filter = rules};
    filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    if (filtered) body();
  }).join();
  return filtered;
}

// Where the file system cannot lock, a sweep that takes files by age (the start-up's) takes the
// temporaries and lock files not written for that long and says why it leaves the newer ones; a
// sweep without an age (those while the launcher works) takes none, nor does any sweep when flock
// fails for another reason. A temporary a writer of this process holds stays, however old.
TEST(TempSweep, WhereNothingCanBeLockedOnlyAStartTakesOnlyOldFiles) {
  using std::chrono::hours;
  using std::chrono::minutes;
  const std::string old_temp = ".qv-00000000000000a1.part";
  const std::string new_temp = ".qv-00000000000000a2.tmp";
  const std::string old_lock = ".qv-00000000000000b1.lock";
  const std::string new_lock = ".qv-00000000000000b2.lock";
  struct Case {
    int error;
    std::optional<std::chrono::seconds> unlockable_after;
    std::set<std::string> taken;
    std::string why_kept;  // the reason logged for each file left but the held one
  };
  const Case cases[] = {
      {ENOLCK,
       hours(1),
       {old_temp, old_lock},
       "No locks available (os error 37), written less than 1 h ago"},
      {ENOSYS,
       minutes(30),
       {old_temp, old_lock},
       "Function not implemented (os error 38), written less than 30 min ago"},
      {ENOLCK, std::nullopt, {}, "No locks available (os error 37)"},
      {EIO, hours(1), {}, "Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + (c.unlockable_after ? " by age" : " without an age"));
    TempDir tmp;
    const fs::path dir = tmp / "data";
    for (const std::string& name : {old_temp, new_temp, old_lock, new_lock})
      write_file(dir / name, "x");
    for (const std::string& name : {old_temp, old_lock})
      written_ago(dir / name, hours(2));
    for (const std::string& name : {new_temp, new_lock})
      written_ago(dir / name, minutes(1));
    auto writing = base::TempFile::create(dir, ".part", 0600);
    ASSERT_TRUE(writing);
    written_ago(writing->path(), hours(2));
    std::vector<std::string> lines;
    const base::SweepKinds kinds{.lock_files = true, .unlockable_after = c.unlockable_after};

    ASSERT_TRUE(on_a_thread_where_flock_fails(c.error, [&] {
      base::remove_abandoned_temporaries(tmp.path(), "data", kinds,
                                         [&](const std::string& line) { lines.push_back(line); });
    }));

    std::set<std::string> kept = {writing->path().filename().string()};
    std::set<std::string> expected_lines;
    for (const std::string& name : {old_temp, new_temp, old_lock, new_lock}) {
      const std::string kind = name.ends_with(".lock") ? "lock file " : "temporary file ";
      const std::string shown = kind + (dir / name).string();
      if (c.taken.contains(name)) {
        expected_lines.insert("removed abandoned " + shown);
      } else {
        kept.insert(name);
        expected_lines.insert("abandoned " + shown + " not removed: " + c.why_kept);
      }
    }
    EXPECT_EQ(tree_of(dir), kept);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected_lines);
    EXPECT_EQ(lines.size(), expected_lines.size());
  }
}

// Writers keep writing while sweeps run at once: no writer's temporary is ever taken from under
// it (each write ends whole at its name), and no two writers ever hold one output lock, although
// the sweep takes the lock files nobody holds.
TEST(TempSweep, SweepsBesideRunningWritersTakeNothingOfTheirs) {
  TempDir tmp;
  fs::create_directories(tmp / "data");
  const auto met =
      testing_support::run_writers_beside_sweeps(tmp.path(), "data", {.lock_files = true});

  EXPECT_EQ(met.failed_writes, 0);
  EXPECT_LE(met.most_holders, 1);
  EXPECT_EQ(tree_of(tmp / "data"), met.expected_names);
}

}  // namespace
