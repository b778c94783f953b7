#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/detail/tar_unpack.hpp"
#include "components/install_corvalis.hpp"
#include "logs/logs.hpp"
#include "paths/data_layout.hpp"
#include "support.hpp"

namespace components_test {
namespace {

using ::testing::HasSubstr;
using testing_support::shell_quoted;

struct Step {
  std::optional<std::string> detail;
  std::optional<double> fraction;
  bool operator==(const Step&) const = default;
  friend void PrintTo(const Step& s, std::ostream* os) {
    *os << "{" << s.detail.value_or("-") << ", " << s.fraction.value_or(-1) << "}";
  }
};

// Makes a .tar.gz of the files under `tree` (each path relative to the archive's root) with the
// system's tar, answering its bytes.
std::string make_archive(const fs::path& tree) {
  const fs::path out = tree.parent_path() / (tree.filename().string() + ".tar.gz");
  const std::string command =
      "tar -czf " + shell_quoted(out.string()) + " -C " + shell_quoted(tree.string()) + " .";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file(out);
}

class InstallCorvalis : public ::testing::Test {
 protected:
  InstallCorvalis() : layout(paths::layout_for_data_dir(dir / "data")) {
    logs::init_log(dir / "launcher.log");
  }

  // Serves `archive` under a name of this test and points the release at it.
  void serve_release(const std::string& archive) {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    options.release = {server().url("/f/" + name + ".tar.gz"), archive.size(),
                       serve(name + ".tar.gz", archive)};
    options.download = test_options();
  }

  // A release that only an archive already in the downloads folder can satisfy: nothing listens
  // at its address.
  void place_release(const std::string& archive) {
    write_file(archive_path(), archive);
    options.release = {"https://127.0.0.1:1/none.tar.gz", archive.size(), sha256_of(archive)};
    options.download = test_options();
  }

  std::expected<fs::path, std::string> install() {
    return components::install_corvalis(
        layout,
        [this](std::optional<std::string> d, std::optional<double> f) {
          steps.push_back({std::move(d), f});
        },
        cancel, options);
  }

  fs::path archive_path() const {
    return layout.downloads_dir / "Corvalis-1.10.6-linux-x64.tar.gz";
  }
  fs::path target() const { return layout.engines_dir / "online" / "v1.10.6"; }
  fs::path staging() const { return layout.engines_dir / "online" / ".v1.10.6.partial"; }
  fs::path flat() const { return layout.engines_dir / "online" / ".v1.10.6.flat"; }

  TempDir dir;
  paths::DataLayout layout;
  components::CorvalisInstallOptions options;
  std::atomic<bool> cancel{false};
  std::vector<Step> steps;
};

TEST_F(InstallCorvalis, DownloadsUnpacksAndLiftsPublish) {
  write_file(dir / "tree" / "publish" / "Ryujinx", "engine");
  write_file(dir / "tree" / "publish" / "lib" / "libSDL2.so", "sdl");
  write_file(dir / "tree" / "README.txt", "beside publish");
  serve_release(make_archive(dir / "tree"));
  // A left-over flattening folder of an earlier attempt goes too.
  write_file(flat() / "old", "x");

  auto r = install();

  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, target());
  EXPECT_EQ(read_file(target() / "Ryujinx"), "engine");
  EXPECT_EQ(read_file(target() / "lib" / "libSDL2.so"), "sdl");
  EXPECT_FALSE(fs::exists(target() / "README.txt"));
  EXPECT_FALSE(fs::exists(target() / "publish"));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_FALSE(fs::exists(flat()));
  EXPECT_FALSE(fs::exists(archive_path()));
  ASSERT_GE(steps.size(), 3u);
  EXPECT_THAT(*steps[steps.size() - 3].detail, HasSubstr("Downloading from Corvalis: 0 of 0 MB"));
  EXPECT_DOUBLE_EQ(*steps[steps.size() - 3].fraction, 0.9);
  EXPECT_EQ(steps[steps.size() - 2], (Step{"Unpacking", 0.9}));
  EXPECT_EQ(steps.back(), (Step{"Installed", 1.0}));
  EXPECT_THAT(read_file(dir / "launcher.log"),
              HasSubstr("] Ryujinx Corvalis v1.10.6 installed in " + target().string() + "\n"));
}

TEST_F(InstallCorvalis, AlreadyInstalledAnswersAtOnceWithoutReportOrRequest) {
  write_file(target() / "Ryujinx", "engine");
  options.release.sha256.clear();  // not even needed
  const int before = server().request_count();

  auto r = install();

  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, target());
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(server().request_count(), before);
}

TEST_F(InstallCorvalis, VerifiedArchiveInDownloadsIsUsedWithoutRequest) {
  write_file(dir / "tree" / "Ryujinx", "flat engine");
  write_file(dir / "tree" / "Ryujinx.dll", "dll");
  place_release(make_archive(dir / "tree"));
  // A damaged earlier install and a staging folder of a crashed attempt are both replaced.
  write_file(target() / "stale", "old");
  write_file(staging() / "junk", "crash");

  auto r = install();

  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(target() / "Ryujinx"), "flat engine");
  EXPECT_EQ(read_file(target() / "Ryujinx.dll"), "dll");
  EXPECT_FALSE(fs::exists(target() / "stale"));
  EXPECT_FALSE(fs::exists(target() / "junk"));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_EQ(steps, (std::vector<Step>{{"Downloading from Corvalis: 0 of 0 MB", 0.9},
                                      {"Unpacking", 0.9},
                                      {"Installed", 1.0}}));
}

// Archives whose Ryujinx is missing or only a link: the staging folder goes, the verified archive
// stays for the next attempt, and no install folder appears.
TEST_F(InstallCorvalis, ArchiveWithoutARealRyujinxIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"none", "mkdir -p t/bin && echo x > t/bin/Ryujinx"},
      {"link", "mkdir -p t && echo x > t/real && ln -s real t/Ryujinx"},
      // A publish link to a folder elsewhere that holds a Ryujinx must not be lifted.
      {"publish link",
       "mkdir -p t outside && echo x > outside/Ryujinx && "
       "ln -s \"$PWD/outside\" t/publish"},
      {"folder", "mkdir -p t/Ryujinx"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    TempDir work;
    ASSERT_EQ(std::system(("cd " + shell_quoted(work.path().string()) + " && " + script).c_str()),
              0);
    place_release(make_archive(work / "t"));

    auto r = install();

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The Ryujinx Corvalis archive has no Ryujinx executable");
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_TRUE(fs::exists(archive_path()));
  }
}

TEST_F(InstallCorvalis, FailingTarLeavesStagingAndArchive) {
  place_release("this is not gzip data\n");

  auto r = install();

  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("not in gzip format"));
  EXPECT_THAT(r.error(), HasSubstr("tar: Error is not recoverable: exiting now"));
  EXPECT_TRUE(fs::is_directory(staging()));
  EXPECT_TRUE(fs::exists(archive_path()));
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(InstallCorvalis, DownloadErrorsEndTheInstallationUnchanged) {
  serve_release("not served as asked");
  options.release.url += "?status=404";
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Download of " + options.release.url +
                                " failed: The requested URL returned error: 404");

  cancel.store(true);
  auto cancelled = install();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Cancelled");
  EXPECT_FALSE(fs::exists(layout.engines_dir));
}

TEST_F(InstallCorvalis, BuildWithoutDigestRefusesBeforeAnyRequest) {
  serve_release("whatever");
  options.release.sha256.clear();
  const int before = server().request_count();

  auto r = install();

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Download of " + options.release.url +
                           " failed: the archive's SHA-256 is not set in this build");
  EXPECT_EQ(server().request_count(), before);
  EXPECT_TRUE(steps.empty());
}

TEST(TarFailureText, KeepsTheLastSixNonBlankLines) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"one\n", "one"},
      {"1\n2\n  \n3\r\n4\n\n5\n6\n7\n\t\n8\n9\n10\n", "5\n6\n7\n8\n9\n10"},
      {"a\r\nb\rc\r\n", "a\nb\rc"},
      {"bad \xff byte\nlast without feed\r", "bad \xef\xbf\xbd byte\nlast without feed\r"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(components::tar_failure_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace components_test
