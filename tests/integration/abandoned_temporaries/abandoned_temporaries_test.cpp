// What writers cut short leave in the data folder, and the start that takes it away: real qv-dev
// processes killed mid-way through downloads, a conversion and settings saves, temporaries planted
// in every folder a writer writes into, and one more start of qv-dev. The data folder and the
// folders users move to a bigger disk (downloads, content, compat) are links, as they are then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "background_process.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "https_server.hpp"
#include "process/process.hpp"
#include "temp_dir.hpp"
#include "test_bytes.hpp"
#include "within.hpp"
#include "written_ago.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::HttpsServer;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using testing_support::written_ago;

constexpr std::chrono::seconds kPatience{60};

HttpsServer& server() {
  static HttpsServer instance;
  return instance;
}

// The folders the launcher's writers make their temporaries in, below the data folder.
const char* const kWriterFolders[] = {
    "",
    "downloads",
    "content",
    "content/base",
    "content/updates",
    "compat/config",
    "compat/keys",
    "compat/lossless",
    "compat/nand/system/Contents",
    "compat/nand/system/Contents/registered",
    "compat/load/0100152000022000/Quorvan 60fps split-screen/exefs",
    "online",
    "online/system",
    "online/games/0100152000022000",
    "native/config/lumenforge",
    "native/data/lumenforge/module",
};

bool is_launcher_temporary(const fs::path& path) {
  const std::string name = path.filename().string();
  return base::is_temp_name(name) || base::is_lock_name(name) || name == "base-1.0.0.nsp.part";
}

// Every launcher temporary below `dir` (links to folders followed, as the writers follow them;
// folders and links of such names included).
std::set<fs::path> temporaries_in(const fs::path& dir) {
  std::set<fs::path> found;
  for (auto it =
           fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    if (is_launcher_temporary(it->path())) found.insert(it->path());
  }
  return found;
}

// The launcher log's texts of one start (each start sets the log before it aside).
std::set<std::string> removals_logged(const fs::path& data) {
  std::set<std::string> texts;
  std::istringstream in(read_file(data / "logs" / "launcher.log"));
  for (std::string line; std::getline(in, line);) {
    const auto close = line.find("] ");
    const std::string text = close == std::string::npos ? line : line.substr(close + 2);
    if (text.find("abandoned") != std::string::npos) texts.insert(text);
  }
  return texts;
}

// The log lines of the removals of all of `before` but `kept`.
std::set<std::string> removal_lines(const std::set<fs::path>& before,
                                    const std::set<fs::path>& kept) {
  std::set<std::string> lines;
  for (const fs::path& gone : before) {
    if (kept.contains(gone)) continue;
    const char* kind =
        base::is_lock_name(gone.filename().string()) ? "lock file" : "temporary file";
    lines.insert(std::string("removed abandoned ") + kind + " " + gone.string());
  }
  return lines;
}

// A writer of another process that holds `files` open and locked, with flock, or with a record
// lock (fcntl) as a network file system carries flock out; `ready` appears once it holds them.
std::vector<std::string> holder_argv(const char* lock_call, const fs::path& ready,
                                     const std::vector<fs::path>& files) {
  std::vector<std::string> argv = {QV_PYTHON, "-c",
                                   std::string("import fcntl, sys, time\n"
                                               "held = [open(p, 'r+') for p in sys.argv[2:]]\n"
                                               "for f in held:\n"
                                               "    fcntl.") +
                                       lock_call +
                                       "(f, fcntl.LOCK_EX)\n"
                                       "open(sys.argv[1], 'w').close()\n"
                                       "time.sleep(3600)\n",
                                   ready.string()};
  for (const fs::path& file : files)
    argv.push_back(file.string());
  return argv;
}

class AbandonedTemporaries : public ::testing::Test {
 protected:
  // The data folder a link to a folder elsewhere, and downloads, content and compat in it links
  // to folders on another path, beside a folder of the user's holding a temporary of the
  // launcher's shape; answers that temporary, which no sweep may touch.
  fs::path link_folders() {
    fs::create_directories(dir / "disk" / "quorvan");
    fs::create_directory_symlink(dir / "disk" / "quorvan", data());
    for (const char* folder : {"downloads", "content", "compat"}) {
      fs::create_directories(dir / "big" / folder);
      fs::create_directory_symlink(dir / "big" / folder, data() / folder);
    }
    const fs::path beside = dir / "big" / "other" / ".qv-0123456789abcdef.tmp";
    write_file(beside, "a file beside the moved folders");
    return beside;
  }

  process::SpawnSpec driver(std::vector<std::string> args) const {
    process::SpawnSpec s;
    s.program = std::string(QV_BIN_DIR) + "/qv-dev";
    s.args = std::move(args);
    s.env = {{"QUORVAN_DATA_DIR", data().string()},
             {"HOME", (dir / "home").string()},
             {"LANG", "C.UTF-8"},
             {"no_proxy", "127.0.0.1,localhost"},
             {"NO_PROXY", "127.0.0.1,localhost"}};
    return s;
  }
  process::Finished run(std::vector<std::string> args) const {
    auto finished = process::run_to_end(driver(std::move(args)));
    EXPECT_TRUE(finished) << finished.error().text();
    return finished ? *finished : process::Finished{};
  }
  fs::path data() const { return dir / "data"; }

  // A download of the online engine's archive that stalls half-way, killed with SIGKILL once its
  // temporary (none of `earlier`) holds the first half; answers that temporary.
  fs::path killed_download(const std::vector<fs::path>& earlier) {
    const std::string bytes = testing_support::random_bytes(100'000, 7);
    write_file(server().www() / "engine.tar.gz", bytes);
    const fs::path downloads = data() / "downloads";
    process::SpawnSpec s = driver(
        {"download", server().url("/f/engine.tar.gz?stall_after=50000&stall=600"),
         (downloads / "Corvalis-1.10.6-linux-x64.tar.gz").string(), "100000",
         testing_support::sha256_of(bytes), "--ca", testing_support::test_ca().ca_file.string()});
    s.stdout_mode = process::Output::Null;
    auto child = process::spawn(s);
    EXPECT_TRUE(child) << child.error().text();
    if (!child) return {};
    fs::path part;
    const bool half = testing_support::wait_until(
        [&] {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(downloads, ec)) {
            if (base::is_temp_name(e.path().filename().string()) &&
                std::ranges::find(earlier, e.path()) == earlier.end() &&
                fs::file_size(e.path(), ec) >= 50'000) {
              part = e.path();
              return true;
            }
          }
          return false;
        },
        kPatience);
    EXPECT_TRUE(half) << "the download's temporary never held the first half";
    EXPECT_TRUE(child->kill_and_wait());
    return part;
  }

  // Settings saves killed with SIGKILL the moment their temporary appears in the data folder,
  // until one of them is killed before its rename; answers that one's temporary.
  fs::path killed_save() {
    const process::Finished got = run({"invoke", "get_settings", "{}"});
    EXPECT_EQ(got.status.code, 0) << got.err;
    const std::string args = "{\"settings\":" + got.out.substr(0, got.out.find('\n')) + "}";
    const base::OwnedFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    EXPECT_GE(::inotify_add_watch(watch.get(), data().c_str(), IN_CREATE), 0);
    for (int attempt = 0; attempt < 200; ++attempt) {
      process::SpawnSpec s = driver({"invoke", "save_settings", args});
      s.stdout_mode = process::Output::Null;
      auto child = process::spawn(s);
      EXPECT_TRUE(child) << child.error().text();
      if (!child) return {};
      std::string created;
      while (created.empty()) {
        pollfd fds[] = {{watch.get(), POLLIN, 0}, {child->pidfd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(watch.get(), buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          if (event->len > 0 && base::is_temp_name(event->name)) created = event->name;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (created.empty() && (fds[1].revents & POLLIN) != 0) break;  // it ended first
      }
      EXPECT_TRUE(child->kill_and_wait());
      if (!created.empty() && fs::exists(data() / created)) return data() / created;
    }
    ADD_FAILURE() << "no save was killed before its rename";
    return {};
  }

  // A conversion into content/base killed with SIGKILL while it writes; answers its temporary.
  // The qv-dev that converts starts on a data folder of its own, so that its start leaves the
  // temporaries of the writers killed before it for the start under test.
  fs::path killed_conversion() {
    const fs::path package = dir / "long.nsz";
    const process::Finished made = run_program(
        {QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/fixtures/nxgen/make_long_nsz.py", "--out",
         package.string(), "--gap-mib", "1024"});
    EXPECT_EQ(made.status.code, 0) << made.err;
    const fs::path target = data() / "content" / "base";
    process::SpawnSpec s =
        driver({"nsz-convert", package.string(), target.string(), "base-1.0.0.nsp"});
    s.env.emplace_back("QUORVAN_DATA_DIR", (dir / "converter").string());
    s.stdout_mode = process::Output::Null;
    s.stderr_mode = process::Output::Null;
    auto child = process::spawn(s);
    EXPECT_TRUE(child) << child.error().text();
    if (!child) return {};
    fs::path part;
    const bool writing = testing_support::wait_until(
        [&] {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(target, ec)) {
            if (base::is_temp_name(e.path().filename().string()) &&
                fs::file_size(e.path(), ec) >= (1u << 20)) {
              part = e.path();
              return true;
            }
          }
          return false;
        },
        kPatience);
    EXPECT_TRUE(writing) << "the conversion's temporary never held its first MiB";
    EXPECT_TRUE(child->kill_and_wait());
    return part;
  }

  process::Finished run_program(std::vector<std::string> argv) const {
    process::SpawnSpec s;
    s.program = argv.front();
    s.args.assign(argv.begin() + 1, argv.end());
    auto finished = process::run_to_end(s);
    EXPECT_TRUE(finished) << finished.error().text();
    return finished ? *finished : process::Finished{};
  }

  TempDir dir;
};

// Three downloads, a conversion and settings saves killed mid-way, launcher temporaries planted
// in every folder a writer writes into, the data folder and the folders moved to a bigger disk
// being links, and beside them folders and links of such names and temporaries that a running
// writer (another process) holds: one start takes all of them but these, logs each removal, and
// touches nothing beside the folders the links lead to.
TEST_F(AbandonedTemporaries, OneStartLeavesOnlyAFolderALinkAndAHeldOne) {
  const fs::path beside = link_folders();
  // Every start takes what the process killed before it left: the first download's start the
  // save's temporary, each later one the temporary of the download before.
  const fs::path save = killed_save();
  ASSERT_FALSE(save.empty());
  std::vector<fs::path> parts;
  for (int i = 0; i < 3; ++i) {
    parts.push_back(killed_download(parts));
    ASSERT_FALSE(parts.back().empty());
    EXPECT_FALSE(fs::exists(save));
    for (std::size_t earlier = 0; earlier + 1 < parts.size(); ++earlier)
      EXPECT_FALSE(fs::exists(parts[earlier])) << parts[earlier];
  }
  const fs::path conversion = killed_conversion();
  ASSERT_FALSE(conversion.empty());

  for (const char* folder : kWriterFolders) {
    for (const char* name :
         {".qv-0123456789abcdef.tmp", ".qv-0123456789abcdef.part", ".qv-00000000000000ab.lock"})
      write_file(data() / folder / name, "abandoned");
  }
  write_file(data() / "content/base/base-1.0.0.nsp.part", "an earlier launcher's conversion");
  const fs::path folder = data() / ".qv-1111111111111111.tmp";
  const fs::path link = data() / ".qv-2222222222222222.part";
  const fs::path held = data() / ".qv-3333333333333333.tmp";
  const fs::path moved_link = data() / "downloads" / ".qv-4444444444444444.part";
  const fs::path moved_held = data() / "content" / "base" / ".qv-5555555555555555.part";
  fs::create_directories(folder);
  write_file(dir / "outside.part", "the link's target");
  fs::create_symlink(dir / "outside.part", link);
  fs::create_symlink(dir / "outside.part", moved_link);
  write_file(held, "being written");
  write_file(moved_held, "being written");
  const fs::path ready = dir / "locked";
  testing_support::BackgroundProcess writer(holder_argv("flock", ready, {held, moved_held}));
  ASSERT_TRUE(testing_support::wait_for_file(ready, kPatience));

  const std::set<fs::path> before = temporaries_in(data());
  EXPECT_TRUE(before.contains(parts.back()));
  EXPECT_TRUE(before.contains(conversion));
  const process::Finished started = run({"invoke", "get_settings", "{}"});
  ASSERT_EQ(started.status.code, 0) << started.err;

  const std::set<fs::path> kept = {folder, link, held, moved_link, moved_held};
  EXPECT_EQ(temporaries_in(data()), kept);
  EXPECT_EQ(read_file(dir / "outside.part"), "the link's target");
  EXPECT_EQ(read_file(beside), "a file beside the moved folders");
  EXPECT_EQ(removals_logged(data()), removal_lines(before, kept));
}

// Where flock is a record lock that a descriptor open for reading cannot take exclusively, as a
// network home's: qv-dev started with such a flock (tests/unit/base_process_locks/nfs_flock.cpp)
// still takes the abandoned temporaries, and still leaves the one another process holds (with a
// record lock, as that flock makes it).
TEST_F(AbandonedTemporaries, AStartOnANetworkHomeStillTakesThem) {
  link_folders();
  ASSERT_EQ(run({"invoke", "get_settings", "{}"}).status.code, 0);
  for (const char* folder : kWriterFolders) {
    for (const char* name :
         {".qv-0123456789abcdef.tmp", ".qv-0123456789abcdef.part", ".qv-00000000000000ab.lock"})
      write_file(data() / folder / name, "abandoned");
  }
  const fs::path held = data() / "downloads" / ".qv-3333333333333333.part";
  write_file(held, "being written");
  const fs::path ready = dir / "locked";
  testing_support::BackgroundProcess writer(holder_argv("lockf", ready, {held}));
  ASSERT_TRUE(testing_support::wait_for_file(ready, kPatience));
  const std::set<fs::path> before = temporaries_in(data());

  process::SpawnSpec s = driver({"invoke", "get_settings", "{}"});
  s.env.emplace_back("LD_PRELOAD", QV_NFS_FLOCK);
  // AddressSanitizer's runtime checks that it is the first library loaded; the preloaded one is.
  const char* asan = std::getenv("ASAN_OPTIONS");
  s.env.emplace_back("ASAN_OPTIONS",
                     std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  auto started = process::run_to_end(s);
  ASSERT_TRUE(started) << started.error().text();
  ASSERT_EQ(started->status.code, 0) << started->err;

  EXPECT_EQ(temporaries_in(data()), std::set<fs::path>{held});
  EXPECT_EQ(removals_logged(data()), removal_lines(before, {held}));
}

// Where the file system cannot lock at all (every flock of qv-dev fails with ENOLCK under strace,
// as on a network home whose lock service is down), a start still takes the temporaries and lock
// files not written for an hour, logging each removal, and leaves a newer one, saying why.
TEST_F(AbandonedTemporaries, WhereNothingCanBeLockedAStartTakesTheOldOnes) {
  const fs::path downloads = data() / "downloads";
  const fs::path old_part = downloads / ".qv-0123456789abcdef.part";
  const fs::path new_part = downloads / ".qv-fedcba9876543210.part";
  const fs::path old_lock = downloads / ".qv-00000000000000ab.lock";
  for (const fs::path& file : {old_part, new_part, old_lock})
    write_file(file, "a download cut short");
  written_ago(old_part, std::chrono::hours(2));
  written_ago(old_lock, std::chrono::hours(2));
  written_ago(new_part, std::chrono::minutes(1));

  process::SpawnSpec s =
      driver({"-f", "-o", "/dev/null", "-e", "inject=flock:error=ENOLCK",
              std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "get_settings", "{}"});
  s.program = "/usr/bin/strace";
  // LeakSanitizer cannot run under ptrace.
  const char* asan = std::getenv("ASAN_OPTIONS");
  s.env.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
  auto started = process::run_to_end(s);
  ASSERT_TRUE(started) << started.error().text();
  ASSERT_EQ(started->status.code, 0) << started->err;

  EXPECT_EQ(temporaries_in(downloads), std::set<fs::path>{new_part});
  EXPECT_EQ(read_file(new_part), "a download cut short");
  EXPECT_EQ(removals_logged(data()),
            (std::set<std::string>{
                "removed abandoned temporary file " + old_part.string(),
                "removed abandoned lock file " + old_lock.string(),
                "abandoned temporary file " + new_part.string() +
                    " not removed: No locks available (os error 37), written less than 1 h ago",
            }));
}

}  // namespace
