// qv-dev on a data folder that cannot be made or entered, or one of whose base folders cannot be:
// start-up ends with status 1 and a message that names the folder and why, in the language of the
// folder's settings (of the locale where they cannot be read), and writes neither a launcher log
// nor settings.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "as_a_user.hpp"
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

// Each case lays out its own folder `at` holding the data folder, `at/q` unless the case says
// otherwise. When the test runs as root (which writes every folder), qv-dev runs as nobody, whose
// data folder it is, and the linked folder the user cannot write and the folder the user cannot
// enter are root's (mode 0700); otherwise those folders are this user's own, read-only or closed
// (mode 0600).
TEST(BaseFolders, AFolderThatCannotBeMadeIsNamedWithWhyAndNothingIsWritten) {
  const bool root = ::geteuid() == 0;
  const passwd* nobody = ::getpwnam("nobody");
  if (root) {
    ASSERT_NE(nobody, nullptr);
  }
  struct Case {
    const char* what;
    std::function<void(const fs::path& data, const fs::path& at)> make;
    const char* settings;          // settings.json's content; nullptr for none
    const char* missing;           // what stays missing, inside `at`; nullptr for nothing
    std::string err;               // with "<data>" and "<at>" for those folders
    std::string data = "q";        // the data folder, inside `at`
    const char* lang = "C.UTF-8";  // LANG, which words the message where no settings are read
    // The folder, inside `at`, that the user may not enter (testing_support::close_folder).
    const char* closed = nullptr;
    // Whether the data folder is there beforehand, the user's own (a path too long cannot be).
    bool made = true;
  };
  testing_support::TempDir tmp;
  // A data folder's path of `length` bytes below 4 folders that are there: 5000 bytes, over the
  // system's limit (4095 bytes), where the first folder missing is not to blame; 4080 bytes, whose
  // base folder content/updates (16 bytes more) would be over it, and 4083, whose lock file too.
  const auto too_long = [&tmp](const char* what, std::size_t length = 5000) {
    return testing_support::path_of_length(tmp / what / "d1/d2/d3/d4/d5", length)
        .lexically_relative(tmp / what);
  };
  // d1/d2/d3/d4, the last of them the user's, who may make the folders below it.
  const auto make_d4 = [root, nobody](const fs::path&, const fs::path& at) {
    fs::create_directories(at / "d1/d2/d3/d4");
    if (root) {
      ASSERT_EQ(::chown((at / "d1/d2/d3/d4").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
  };
  const std::string long_name(256, 'n');
  const auto nothing = [](const fs::path&, const fs::path&) {};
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
      // The data folder inside another user's folder: that folder is named, not the data folder.
      {"the data folder is in a folder the user cannot enter", nothing, nullptr,
       "locked/q/quorvan.lock",
       "The folder <data> cannot be opened: <at>/locked cannot be entered: Permission denied (os "
       "error 13)\n",
       "locked/q", "C.UTF-8", "locked"},
      {"in Italian, as the locale asks where the settings cannot be read", nothing, nullptr,
       "locked/q/quorvan.lock",
       "La cartella <data> non si può aprire: non si può entrare in <at>/locked: Permission denied "
       "(os error 13)\n",
       "locked/q", "it_IT.UTF-8", "locked"},
      // The data folder itself another user's: it is named as a folder that cannot be entered, not
      // as a lock file to remove.
      {"the data folder is one the user cannot enter", nothing, nullptr, "q/quorvan.lock",
       "The folder <data> cannot be entered: Permission denied (os error 13)\n", "q", "C.UTF-8",
       "q"},
      {"in Italian, the data folder is one the user cannot enter", nothing, nullptr,
       "q/quorvan.lock",
       "Non si può entrare nella cartella <data>: Permission denied (os error 13)\n", "q",
       "it_IT.UTF-8", "q"},
      {"content is a folder the user cannot enter",
       [](const fs::path& data, const fs::path&) { fs::create_directories(data / "content"); },
       nullptr, "q/content/base",
       "The folder <data>/content/base cannot be opened: <data>/content cannot be entered: "
       "Permission denied (os error 13)\n",
       "q", "C.UTF-8", "q/content"},
      {"the data folder's path is too long", make_d4, nullptr, "d1/d2/d3/d4/d5",
       "The folder <data> cannot be created: its path is too long (5000 bytes, more than the 4095 "
       "the system allows).\n",
       too_long("the data folder's path is too long"), "C.UTF-8", nullptr, false},
      {"a path too long, in Italian", make_d4, nullptr, "d1/d2/d3/d4/d5",
       "La cartella <data> non si può creare: il suo percorso è troppo lungo (5000 byte, più dei "
       "4095 consentiti dal sistema).\n",
       too_long("a path too long, in Italian"), "it_IT.UTF-8", nullptr, false},
      // Refused before any folder is made: none of those missing is made.
      {"no room for the base folders", make_d4, nullptr, "d1/d2/d3/d4/d5",
       "The data folder <data> cannot be used: its path is too long (4080 bytes). The folders and "
       "files Quorvan makes in it would pass the 4095 bytes the system allows; the data folder's "
       "path may have at most 4079 bytes.\n",
       too_long("no room for the base folders", 4080), "C.UTF-8", nullptr, false},
      {"no room for the lock file, in Italian", make_d4, nullptr, "d1/d2/d3/d4/d5",
       "La cartella dati <data> non si può usare: il suo percorso è troppo lungo (4083 byte). Le "
       "cartelle e i file che Quorvan vi crea supererebbero i 4095 byte consentiti dal sistema; il "
       "percorso della cartella dati può avere al massimo 4079 byte.\n",
       too_long("no room for the lock file, in Italian", 4083), "it_IT.UTF-8", nullptr, false},
      {"a name in the data folder's path is too long", nothing, nullptr, "d1",
       "The folder <data> cannot be created: the name " + long_name +
           " in its path is too long (256 bytes, more than the 255 the system allows).\n",
       "d1/" + long_name + "/q", "C.UTF-8", nullptr, false},
  };
  // nobody reaches the data folders through the test's own folder.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = tmp / c.what;
    const fs::path data = at / c.data;
    fs::create_directories(at);
    if (c.made) fs::create_directories(data);
    if (c.settings != nullptr) testing_support::write_file(data / "settings.json", c.settings);
    c.make(data, at);
    // The data folder itself is the user's (a link in its place too), unless it is the folder the
    // user may not enter.
    if (root && c.made && (c.closed == nullptr || c.data != c.closed)) {
      ASSERT_EQ(::lchown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (c.closed != nullptr) testing_support::close_folder(at / c.closed);
    std::vector<std::string> argv;
    if (root) argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    argv.insert(argv.end(), {std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "get_settings", "{}"});
    const auto r =
        invoke_test::run_child(argv, {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + at.string(),
                                      "PATH=/usr/bin:/bin", "LANG=" + std::string(c.lang)});
    if (c.closed != nullptr) testing_support::reopen_folder(at / c.closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, with_folders(c.err, data, at));
    EXPECT_EQ(launcher_logs_below(at), std::vector<fs::path>{});
    if (c.settings != nullptr) {
      EXPECT_EQ(testing_support::read_file(data / "settings.json"), c.settings);
    } else {
      std::error_code too_long_to_read;  // a path too long holds nothing
      EXPECT_FALSE(fs::exists(data / "settings.json", too_long_to_read));
    }
    if (c.missing != nullptr) {
      EXPECT_FALSE(fs::exists(at / c.missing));
    }
  }
}

}  // namespace
