// qv-dev on a data folder that cannot be made, or one of whose base folders cannot be: start-up
// ends with status 1 and a message that names the folder and why, in the language of the folder's
// settings, and writes neither a launcher log nor settings.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// `text` with every "<data>" and "<at>" replaced by those folders.
std::string with_folders(std::string text, const fs::path& data, const fs::path& at) {
  const std::pair<std::string_view, std::string> folders[] = {{"<data>", data.string()},
                                                              {"<at>", at.string()}};
  for (const auto& [token, folder] : folders) {
    for (std::size_t pos; (pos = text.find(token)) != std::string::npos;)
      text.replace(pos, token.size(), folder);
  }
  return text;
}

// The files named launcher.log anywhere below `dir`.
std::vector<fs::path> launcher_logs_below(const fs::path& dir) {
  std::vector<fs::path> logs;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename() == "launcher.log") logs.push_back(entry.path());
  }
  return logs;
}

// Each case lays out its own folder `at` holding the data folder `at/q`. When the test runs as root
// (which writes every folder), qv-dev runs as nobody, whose data folder it is, and the linked
// folder the user cannot write is root's; otherwise that folder is this user's own, read-only.
TEST(BaseFolders, AFolderThatCannotBeMadeIsNamedWithWhyAndNothingIsWritten) {
  const bool root = ::geteuid() == 0;
  const passwd* nobody = ::getpwnam("nobody");
  if (root) {
    ASSERT_NE(nobody, nullptr);
  }
  struct Case {
    const char* what;
    std::function<void(const fs::path& data, const fs::path& at)> make;
    const char* settings;  // settings.json's content; nullptr for none
    const char* missing;   // what stays missing, inside `at`; nullptr for nothing
    std::string err;       // with "<data>" and "<at>" for those folders
  };
  const std::string italian = R"({"version":1,"ui":{"language":"it"}})";
  const auto dangling = [](const fs::path& data, const fs::path& at) {
    fs::create_directory_symlink(at / "usbdisk/quorvan-content", data / "content");
  };
  const Case cases[] = {
      // The whole data folder on a disk that is not plugged in: the claim, before any base folder,
      // tells it the same way.
      {"the data folder links to a disk not connected",
       [](const fs::path& data, const fs::path& at) {
         fs::remove(data);
         fs::create_directory_symlink(at / "usbdisk/quorvan", data);
       },
       nullptr, "usbdisk",
       "The folder <data> cannot be created: it links to <at>/usbdisk/quorvan, which is missing. "
       "The disk it is on may not be connected.\n"},
      {"content links to a disk not connected", dangling, nullptr, "usbdisk",
       "The folder <data>/content cannot be created: it links to <at>/usbdisk/quorvan-content, "
       "which is missing. The disk it is on may not be connected.\n"},
      {"a file at logs",
       [](const fs::path& data, const fs::path&) {
         testing_support::write_file(data / "logs", "");
       },
       nullptr, nullptr,
       "The folder <data>/logs cannot be created: something that is not a folder is in its place. "
       "Move it away or remove it.\n"},
      {"content links to a folder the user cannot write",
       [root](const fs::path& data, const fs::path& at) {
         fs::create_directories(at / "shelf");
         fs::create_directory_symlink(at / "shelf", data / "content");
         if (!root) fs::permissions(at / "shelf", fs::perms::owner_read | fs::perms::owner_exec);
       },
       nullptr, "shelf/base",
       "The folder <data>/content/base cannot be created: Permission denied (os error 13)\n"},
      {"in Italian, as the settings ask", dangling, italian.c_str(), "usbdisk",
       "La cartella <data>/content non si può creare: rimanda a <at>/usbdisk/quorvan-content, che "
       "manca. Il disco su cui si trova potrebbe non essere collegato.\n"},
  };
  testing_support::TempDir tmp;
  // nobody reaches the data folders through the test's own folder.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = tmp / c.what;
    const fs::path data = at / "q";
    fs::create_directories(data);
    if (c.settings != nullptr) testing_support::write_file(data / "settings.json", c.settings);
    c.make(data, at);
    // The data folder itself is the user's (a link in its place too).
    if (root) {
      ASSERT_EQ(::lchown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    std::vector<std::string> argv;
    if (root) argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    argv.insert(argv.end(), {std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "get_settings", "{}"});
    const auto r =
        invoke_test::run_child(argv, {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + at.string(),
                                      "PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, with_folders(c.err, data, at));
    EXPECT_EQ(launcher_logs_below(at), std::vector<fs::path>{});
    if (c.settings != nullptr) {
      EXPECT_EQ(testing_support::read_file(data / "settings.json"), c.settings);
    } else {
      EXPECT_FALSE(fs::exists(data / "settings.json"));
    }
    if (c.missing != nullptr) {
      EXPECT_FALSE(fs::exists(at / c.missing));
    }
  }
}

}  // namespace
