// The developer driver's download and install-online-engine subcommands, run as the user runs
// them: a separate process with its own data folder, environment and PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/owned.hpp"
#include "https_server.hpp"
#include "process/process.hpp"
#include "temp_dir.hpp"
#include "test_bytes.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::HttpsServer;
using testing_support::random_bytes;
using testing_support::read_file;
using testing_support::sha256_of;
using testing_support::shell_quoted;
using testing_support::TempDir;
using testing_support::write_file;

HttpsServer& server() {
  static HttpsServer instance;
  return instance;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// One qv-dev run with a data folder of its own, a fixed language and loopback kept off proxies.
class DriverTest : public ::testing::Test {
 protected:
  process::SpawnSpec spawn_spec(std::vector<std::string> args, std::string lang = "C.UTF-8") {
    process::SpawnSpec s;
    s.program = std::string(QV_BIN_DIR) + "/qv-dev";
    s.args = std::move(args);
    s.env = {{"QUORVAN_DATA_DIR", data().string()},
             {"HOME", (dir / "home").string()},
             {"LC_ALL", ""},
             {"LC_MESSAGES", ""},
             {"LANG", std::move(lang)},
             {"no_proxy", "127.0.0.1,localhost"},
             {"NO_PROXY", "127.0.0.1,localhost"}};
    return s;
  }
  process::Finished run(process::SpawnSpec s) {
    auto finished = process::run_to_end(std::move(s));
    EXPECT_TRUE(finished) << finished.error().text();
    return finished ? *finished : process::Finished{};
  }
  fs::path data() const { return dir / "data"; }
  std::string ca() const { return testing_support::test_ca().ca_file.string(); }

  TempDir dir;
};

TEST_F(DriverTest, DownloadPrintsEachProgressThenOk) {
  const std::string bytes = random_bytes(300'000, 1);
  write_file(server().www() / "cli.bin", bytes);
  const fs::path dest = dir / "out" / "cli.bin";

  auto r = run(spawn_spec({"download", server().url("/f/cli.bin"), dest.string(), "300000",
                           sha256_of(bytes), "--ca", ca()}));

  EXPECT_EQ(r.status.code, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back(), "ok");
  EXPECT_EQ(out[out.size() - 2], "progress 300000 300000");
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    EXPECT_THAT(out[i], ::testing::StartsWith("progress "));
  EXPECT_EQ(read_file(dest), bytes);
  EXPECT_TRUE(fs::exists(data() / "logs" / "launcher.log"));
}

// A link left at "<dest>.part" is not the download's: it stays as it is, its target keeps its
// bytes, and dest is a regular file.
TEST_F(DriverTest, DownloadLeavesALinkAtTheOldPartNameAlone) {
  const std::string bytes = random_bytes(40'000, 3);
  write_file(server().www() / "cli-link.bin", bytes);
  const fs::path dest = dir / "downloads" / "cli-link.bin";
  write_file(dir / "victim", "outside");
  fs::create_directories(dest.parent_path());
  fs::create_symlink(dir / "victim", fs::path(dest) += ".part");

  auto r = run(spawn_spec({"download", server().url("/f/cli-link.bin"), dest.string(), "40000",
                           sha256_of(bytes), "--ca", ca()}));

  EXPECT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "victim"), "outside");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest)));
  EXPECT_EQ(read_file(dest), bytes);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs::path(dest) += ".part")));
}

// Two processes download one file to one name at once, each with a data folder of its own: each
// ends with "ok" or with the clear text, and the name ends holding the whole file; no temporary
// and no lock file is left.
TEST_F(DriverTest, TwoDownloadsToOneNameEndWholeOrRefused) {
  const std::string bytes = random_bytes(200'000, 4);
  write_file(server().www() / "cli-twice.bin", bytes);
  const fs::path dest = dir / "downloads" / "cli-twice.bin";
  // Slow enough that the two overlap.
  const std::string url = server().url("/f/cli-twice.bin?chunk=8192&interval=10");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dest.parent_path());
    std::vector<process::Finished> ends(2);
    std::vector<std::thread> runs;
    for (int i = 0; i < 2; ++i) {
      process::SpawnSpec s =
          spawn_spec({"download", url, dest.string(), std::to_string(bytes.size()),
                      sha256_of(bytes), "--ca", ca()});
      for (auto& [key, value] : s.env) {
        if (key == "QUORVAN_DATA_DIR") value = (dir / ("data-" + std::to_string(i))).string();
      }
      runs.emplace_back(
          [this, &ends, i, s = std::move(s)]() mutable { ends[i] = run(std::move(s)); });
    }
    for (auto& t : runs)
      t.join();
    int ok = 0;
    for (const auto& r : ends) {
      if (r.status.code == 0) {
        ++ok;
        EXPECT_EQ(lines(r.out).back(), "ok");
      } else {
        EXPECT_THAT(r.err, HasSubstr("cli-twice.bin is being written by another process")) << r.err;
      }
    }
    EXPECT_GE(ok, 1);
    EXPECT_EQ(read_file(dest), bytes);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dest.parent_path()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"cli-twice.bin"});
  }
}

TEST_F(DriverTest, DownloadFailuresGoToStandardErrorInTheLanguageOfTheEnvironment) {
  const std::string bytes = random_bytes(5000, 2);
  write_file(server().www() / "cli-fail.bin", bytes);
  const std::string missing = server().url("/f/cli-fail.bin?status=404");
  struct Case {
    std::vector<std::string> args;
    std::string lang;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{missing},
       "C.UTF-8",
       "Download of " + missing + " failed: The requested URL returned error: 404\n"},
      {{server().url("/f/cli-fail.bin?stall_after=100&stall=5"), "--stall-seconds", "1"},
       "it_IT.UTF-8",
       "Download fermo da 1 secondi: controlla la connessione e riprova\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {
        "download", c.args[0], (dir / "x").string(), "5000", sha256_of(bytes), "--ca", ca()};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    auto r = run(spawn_spec(args, c.lang));
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("ok"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "x.part"));
  }
}

TEST_F(DriverTest, TerminationSignalCancelsTheDownload) {
  const std::string bytes = random_bytes(400'000, 3);
  write_file(server().www() / "cli-slow.bin", bytes);
  const fs::path dest = dir / "slow.bin";
  process::SpawnSpec s =
      spawn_spec({"download", server().url("/f/cli-slow.bin?chunk=2000&interval=50"), dest.string(),
                  "400000", sha256_of(bytes), "--ca", ca()});
  s.stdout_mode = process::Output::Pipe;
  s.stderr_mode = process::Output::Pipe;
  auto child = process::spawn(s);
  ASSERT_TRUE(child) << child.error().text();
  base::OwnedFd out = child->take_stdout();
  base::OwnedFd err = child->take_stderr();

  // Once data flows, ask it to stop the way a terminal's kill does.
  std::string first;
  char c = 0;
  while (first.find('\n') == std::string::npos && ::read(out.get(), &c, 1) == 1)
    first += c;
  EXPECT_THAT(first, ::testing::StartsWith("progress "));
  ASSERT_TRUE(child->kill(SIGTERM));
  std::string rest, errors;
  process::read_to_end(out.get(), rest);
  process::read_to_end(err.get(), errors);
  auto status = child->wait();

  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(errors, "Cancelled\n");
  EXPECT_EQ(rest.find("ok"), std::string::npos);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(dir / "slow.bin.part"));
}

TEST_F(DriverTest, InstallReportsEveryStepAndEndsWithTheFolder) {
  write_file(dir / "tree" / "publish" / "Ryujinx", "engine");
  ASSERT_EQ(std::system(("tar -czf " + shell_quoted((dir / "r.tar.gz").string()) + " -C " +
                         shell_quoted((dir / "tree").string()) + " .")
                            .c_str()),
            0);
  const std::string archive = read_file(dir / "r.tar.gz");
  write_file(server().www() / "cli-release.tar.gz", archive);

  auto r = run(
      spawn_spec({"install-online-engine", "--url", server().url("/f/cli-release.tar.gz"), "--size",
                  std::to_string(archive.size()), "--sha256", sha256_of(archive), "--ca", ca()}));

  EXPECT_EQ(r.status.code, 0) << r.err;
  const fs::path target = data() / "engines" / "online" / "v1.10.6";
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "progress Downloading from Corvalis: 0 of 0 MB 0.9",
                              "progress Unpacking 0.9", "progress Installed 1", target.string()}));
  EXPECT_EQ(read_file(target / "Ryujinx"), "engine");
  EXPECT_THAT(read_file(data() / "logs" / "launcher.log"),
              HasSubstr("Ryujinx Corvalis v1.10.6 installed in " + target.string() + "\n"));
}

// tar taken from PATH: a failing one and none at all, with a verified archive already in the
// downloads folder so that nothing is fetched.
TEST_F(DriverTest, InstallReportsTarFailures) {
  const fs::path fake = dir / "fakebin";
  write_file(fake / "tar",
             "#!/bin/sh\n"
             "for i in 1 2 3 4 5 6 7 8 9 10; do printf 'tar: error %s\\r\\n\\n' $i >&2; done\n"
             "exit 2\n");
  ::chmod((fake / "tar").c_str(), 0755);
  fs::create_directories(dir / "emptybin");
  const std::string archive = "a verified archive that no tar is asked to read well";
  write_file(data() / "downloads" / "Corvalis-1.10.6-linux-x64.tar.gz", archive);

  const std::vector<std::pair<fs::path, std::string>> cases = {
      {fake,
       "tar: error 5\ntar: error 6\ntar: error 7\ntar: error 8\ntar: error 9\ntar: error 10\n"},
      {dir / "emptybin", "tar: No such file or directory (os error 2)\n"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    process::SpawnSpec s =
        spawn_spec({"install-online-engine", "--url", "https://127.0.0.1:1/none", "--size",
                    std::to_string(archive.size()), "--sha256", sha256_of(archive)});
    s.env.emplace_back("PATH", path.string());
    auto r = run(std::move(s));
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{"progress Downloading from Corvalis: 0 of 0 MB 0.9",
                                        "progress Unpacking 0.9"}));
    EXPECT_FALSE(fs::exists(data() / "engines" / "online" / "v1.10.6"));
  }
}

TEST_F(DriverTest, InstallOfTheBuiltInReleaseNeedsItsDigest) {
  if (std::string_view(QV_BUILT_IN_SHA256) != "") {
    GTEST_SKIP() << "this build carries the release's digest; tests never leave 127.0.0.1";
  }
  auto r = run(spawn_spec({"install-online-engine"}));
  EXPECT_EQ(r.status.code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith(
                         "Corvalis-1.10.6-linux-x64.tar.gz failed: the archive's SHA-256 is not "
                         "set in this build\n"));
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
