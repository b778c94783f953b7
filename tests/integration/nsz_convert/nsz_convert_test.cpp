// Converts every package of the independent fixture generator with `qv-dev nsz-convert` and
// compares the result with the generator's expected NSP byte for byte, or its exact error text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "background_process.hpp"
#include "base/temp_file.hpp"
#include "nx/ncz_convert.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

using testing_support::read_file;

// Runs argv with stdout and stderr into files of `dir`.
Outcome run(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

class NszConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp_.path();
    Outcome gen =
        run({QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/fixtures/nxgen/make_nx_fixtures.py",
             "--out", (root / "fx").string(), "--seed", "5"},
            root);
    ASSERT_EQ(gen.status, 0) << gen.err;
    cases = nlohmann::json::parse(read_file(root / "fx" / "cases.json"));
  }
  Outcome convert(const std::string& input, const fs::path& out_dir, const std::string& out_name,
                  std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {std::string(QV_BIN_DIR) + "/qv-dev", "nsz-convert", input,
                                     out_dir.string(), out_name};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv, root);
  }
  static std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
      t.pop_back();
    return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
  }
  // A generated NSZ that converts, with an NSP of more than 128 KiB.
  const nlohmann::json* valid_nsz_over_128_kib() const {
    for (const auto& c : cases) {
      if (!c["expected"].is_null() && std::string(c["input"]).ends_with(".nsz") &&
          fs::file_size(std::string(c["expected"])) > 0x20000) {
        return &c;
      }
    }
    return nullptr;
  }
  static bool has_part(const fs::path& dir) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
      if (e.path().extension() == ".part") return true;
    }
    return false;
  }

  testing_support::TempDir tmp_;
  fs::path root;
  nlohmann::json cases;
};

TEST_F(NszConvert, EveryGeneratedPackageConvertsOrFailsExactly) {
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string name = c["name"];
    const fs::path out = root / "out" / name;
    Outcome r = convert(c["input"], out, c["out_name"]);
    if (!c["expected"].is_null()) {
      ASSERT_EQ(r.status, 0) << name << ": " << r.err;
      EXPECT_EQ(last_line(r.out), (out / std::string(c["out_name"])).string()) << name;
      EXPECT_TRUE(read_file(out / std::string(c["out_name"])) ==
                  read_file(std::string(c["expected"])))
          << name << ": output differs from the expected NSP";
    } else {
      EXPECT_EQ(r.status, 1) << name;
      const std::string error = last_line(r.err);
      if (c.contains("error_prefix")) {
        EXPECT_TRUE(error.starts_with(std::string(c["error_prefix"]))) << name << ": " << error;
      } else {
        EXPECT_EQ(error, std::string(c["error"])) << name;
      }
      EXPECT_FALSE(fs::exists(out / std::string(c["out_name"]))) << name;
    }
    EXPECT_FALSE(has_part(out)) << name;
  }
}

TEST_F(NszConvert, CancelKeepsTheOlderDestinationAndAStampForcesWorkOnlyWhenChanged) {
  const nlohmann::json* pick = valid_nsz_over_128_kib();
  ASSERT_NE(pick, nullptr);
  const fs::path out = root / "cancel";
  fs::create_directories(out);
  { std::ofstream(out / "g.nsp") << "older"; }

  Outcome cancelled = convert((*pick)["input"], out, "g.nsp", {"--cancel-after", "0x0"});
  // A malformed count is refused by the driver itself.
  EXPECT_EQ(cancelled.status, 2);
  cancelled = convert((*pick)["input"], out, "g.nsp", {"--cancel-after", "70000"});
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_EQ(last_line(cancelled.err), "conversion cancelled");
  EXPECT_EQ(read_file(out / "g.nsp"), "older");
  EXPECT_FALSE(fs::exists(out / "g.nsp.source"));
  EXPECT_FALSE(has_part(out));

  Outcome full = convert((*pick)["input"], out, "g.nsp");
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_TRUE(read_file(out / "g.nsp") == read_file(std::string((*pick)["expected"])));
  EXPECT_NE(full.err.find("converted "), std::string::npos);

  // The second run does no work: no log line, and the file is the same inode.
  const auto inode = fs::hard_link_count(out / "g.nsp");
  Outcome again = convert((*pick)["input"], out, "g.nsp");
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(again.err.find("converted "), std::string::npos);
  EXPECT_EQ(fs::hard_link_count(out / "g.nsp"), inode);

  // A changed stamp forces a full conversion.
  { std::ofstream(out / "g.nsp.source", std::ios::app) << "x"; }
  Outcome forced = convert((*pick)["input"], out, "g.nsp");
  ASSERT_EQ(forced.status, 0);
  EXPECT_NE(forced.err.find("converted "), std::string::npos);
}

// A folder on a file system too small for the NSP: the conversion fails with the system's text,
// leaves no .part and keeps the older file.
TEST_F(NszConvert, ADiskWithoutRoomFailsAndLeavesNothingBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const nlohmann::json* pick = valid_nsz_over_128_kib();
  ASSERT_NE(pick, nullptr);
  const fs::path small = root / "small";
  fs::create_directories(small);
  // The mount lives in a private mount namespace, so it is gone with the shell; the shell reports
  // what the folder held after the conversion.
  const std::string script =
      "mount -t tmpfs -o size=64k qv-test \"$1\" || exit 99\n"
      "printf older > \"$1/g.nsp\"\n"
      "\"$2\" nsz-convert \"$3\" \"$1\" g.nsp\n"
      "echo \"status $?\"\n"
      "ls -A \"$1\"\n"
      "cat \"$1/g.nsp\"\n";
  Outcome r =
      run({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
           small.string(), std::string(QV_BIN_DIR) + "/qv-dev", std::string((*pick)["input"])},
          root);
  if (r.status == 99 || r.status == 1) GTEST_SKIP() << "no private mount here: " << r.err;
  EXPECT_EQ(r.out, "status 1\ng.nsp\nolder");
  EXPECT_EQ(last_line(r.err), "i/o error: No space left on device (os error 28)");
}

// A conversion into the data folder's content that the launcher's end cuts short: while it runs its
// temporary file takes little more room than its length; a start-up of another launcher leaves it
// alone while its conversion lives, and removes it once that is gone.
TEST(ConversionCutShort, HoldsLittleHiddenRoomAndIsRemovedAtTheNextStartUp) {
  testing_support::TempDir tmp;
  const fs::path package = tmp / "long.nsz";
  Outcome gen =
      run({QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/fixtures/nxgen/make_long_nsz.py",
           "--out", package.string(), "--gap-mib", "1024"},
          tmp.path());
  ASSERT_EQ(gen.status, 0) << gen.err;
  const fs::path data = tmp / "q";
  const fs::path folder = data / "content" / "base";
  const std::string qv_dev = std::string(QV_BIN_DIR) + "/qv-dev";
  auto start_up = [&] {
    return run(
        {"/usr/bin/env", "QUORVAN_DATA_DIR=" + data.string(), qv_dev, "invoke", "get_settings"},
        tmp.path());
  };

  testing_support::BackgroundProcess conversion(
      {qv_dev, "nsz-convert", package.string(), folder.string(), "base-1.0.0.nsp"});
  ASSERT_GT(conversion.pid(), 0);
  // The conversion's temporary, under a name of its own.
  fs::path part;
  while (part.empty()) {
    ASSERT_EQ(::waitpid(conversion.pid(), nullptr, WNOHANG), 0) << "the conversion ended";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      if (base::is_temp_name(e.path().filename().string())) part = e.path();
    }
  }
  EXPECT_TRUE(part.filename().string().ends_with(".part")) << part;
  // Watched until 48 MiB are written; the whole file is 1 GiB, so the conversion is still under
  // way. The length is read after the room, and only grows.
  const std::uint64_t slack = 2 << 20;  // file system blocks beyond the data (huge pages at most)
  std::uint64_t length = 0;
  int samples = 0;
  while (length < (48u << 20)) {
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      ASSERT_EQ(::waitpid(conversion.pid(), nullptr, WNOHANG), 0) << "the conversion ended";
      continue;
    }
    const std::uint64_t room = static_cast<std::uint64_t>(st.st_blocks) * 512;
    length = static_cast<std::uint64_t>(fs::file_size(part));
    ASSERT_LE(room, length + nx::ncz::kReserveLead + slack) << "after " << samples << " samples";
    ++samples;
  }
  ASSERT_EQ(::kill(conversion.pid(), SIGSTOP), 0);
  struct stat stopped {};
  ASSERT_EQ(::stat(part.c_str(), &stopped), 0);
  EXPECT_LE(static_cast<std::uint64_t>(stopped.st_blocks) * 512,
            static_cast<std::uint64_t>(stopped.st_size) + nx::ncz::kReserveLead + slack);

  // Its conversion still lives: the file stays, the same file.
  Outcome beside = start_up();
  ASSERT_EQ(beside.status, 0) << beside.err;
  struct stat after {};
  ASSERT_EQ(::stat(part.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, stopped.st_ino);

  conversion.stop();  // killed: nothing of the converter's own clean-up runs
  ASSERT_TRUE(fs::exists(part));
  Outcome next = start_up();
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(fs::exists(part));
  const std::string log = read_file(data / "logs" / "launcher.log");
  EXPECT_NE(log.find("removed abandoned temporary file " + part.string()), std::string::npos)
      << log;
}

// A run of argv started in the background, its output going to files of its own.
struct Started {
  pid_t pid = -1;
  fs::path out, err;
};

Started start(const std::vector<std::string>& argv, const fs::path& dir, const std::string& tag) {
  Started s{-1, dir / (tag + ".out"), dir / (tag + ".err")};
  s.pid = ::fork();
  if (s.pid == 0) {
    std::freopen(s.out.c_str(), "w", stdout);
    std::freopen(s.err.c_str(), "w", stderr);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return s;
}

Outcome finish(const Started& s) {
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(s.out), read_file(s.err)};
}

std::string last_text_line(std::string t) {
  while (!t.empty() && t.back() == '\n')
    t.pop_back();
  const auto lf = t.rfind('\n');
  return lf == std::string::npos ? t : t.substr(lf + 1);
}

// Two conversions of one output at once, from two data folders into one output folder: each ends
// whole and stamped, or with the clear text, and the name ends holding a whole, correctly stamped
// file; no temporary and no lock file is left. Twice with both started together, once with the
// second started while another process holds the output.
TEST(TwoConversions, OfOneOutputEndWholeAndStampedOrRefused) {
  testing_support::TempDir tmp;
  const fs::path package = tmp / "long.nsz";
  Outcome gen =
      run({QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/fixtures/nxgen/make_long_nsz.py",
           "--out", package.string(), "--gap-mib", "16"},
          tmp.path());
  ASSERT_EQ(gen.status, 0) << gen.err;
  const std::string qv_dev = std::string(QV_BIN_DIR) + "/qv-dev";
  const std::string name = "base-1.0.0.nsp";
  auto argv = [&](const std::string& data, const fs::path& out) {
    return std::vector<std::string>{"/usr/bin/env",
                                    "QUORVAN_DATA_DIR=" + (tmp / data).string(),
                                    qv_dev,
                                    "nsz-convert",
                                    package.string(),
                                    out.string(),
                                    name};
  };
  Outcome reference = run(argv("ref", tmp / "reference"), tmp.path());
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string expected = read_file(tmp / "reference" / name);
  const std::string stamp = package.string() + "\n" + std::to_string(fs::file_size(package)) + "\n";
  const std::string refused = name + " is being written by another process";
  const fs::path out = tmp / "shared";

  auto check_end = [&](const std::vector<Outcome>& ends) {
    int converted = 0;
    for (const Outcome& o : ends) {
      if (o.status == 0) {
        ++converted;
        EXPECT_EQ(last_text_line(o.out), (out / name).string());
      } else {
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(last_text_line(o.err), refused);
      }
    }
    EXPECT_GE(converted, 1);
    EXPECT_TRUE(read_file(out / name) == expected) << "the output is not whole";
    EXPECT_EQ(read_file(out / (name + ".source")), stamp);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{name, name + ".source"}));
  };

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(out);
    const Started a = start(argv("a", out), tmp.path(), "a");
    const Started b = start(argv("b", out), tmp.path(), "b");
    check_end({finish(a), finish(b)});
  }

  // A conversion started while another process holds the output (this one, as a conversion
  // would) is refused at once and writes nothing; once the holder has let go, one converts.
  fs::remove_all(out);
  fs::create_directories(out);
  {
    auto held = base::OutputLock::acquire(out / name);
    ASSERT_TRUE(held.has_value()) << held.error().text();
    Outcome second = run(argv("b", out), tmp.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(last_text_line(second.err), refused);
    for (const auto& e : fs::directory_iterator(out))
      EXPECT_EQ(e.path().filename().string(), base::lock_file_name(name)) << "written meanwhile";
  }
  check_end({run(argv("b", out), tmp.path())});
}

}  // namespace
