#include "lib/instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "as_a_user.hpp"
#include "lib_fixture.hpp"
#include "paths/data_lock.hpp"

namespace {

namespace fs = std::filesystem;

class Instance : public lib_test::LibTest {
 protected:
  std::string id_for(const std::string& data_dir) {
    env["QUORVAN_DATA_DIR"] = data_dir;
    return lib::application_id("dev.quorvan.launcher", startup_env());
  }
};

// Every way of naming one folder gives one id, different folders different ids, and each is a
// valid application id (dot-separated elements of letters, digits, "_" and "-", none starting
// with a digit).
TEST_F(Instance, TheApplicationIdFollowsTheFolderItself) {
  const std::string before_it_exists = id_for(data.string());
  fs::create_directories(data);
  fs::create_directories(root / "other");
  fs::create_symlink(data, root / "link");
  const std::string id = id_for(data.string());
  EXPECT_EQ(before_it_exists, id);
  EXPECT_EQ(id_for((root / "link").string()), id);
  EXPECT_EQ(id_for((root / "other/../q/").string()), id);
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(dev\.quorvan\.launcher\.d[0-9a-f]{16})"))) << id;

  std::set<std::string> ids = {id, id_for((root / "other").string()),
                               id_for((root / "q2").string()), id_for((root / "Q").string())};
  EXPECT_EQ(ids.size(), 4u);
  // The default folder (from HOME) is treated like any other: its own hash.
  env.erase("QUORVAN_DATA_DIR");
  env["HOME"] = (root / "home").string();
  EXPECT_EQ(lib::application_id("dev.quorvan.launcher", startup_env()),
            id_for((root / "home/.local/share/quorvan").string()));
}

// The first start names a folder that is not there yet and the claim creates it only after the
// id is taken; a later start finds it. Each spelling, before and after the folder exists, gives
// the id of the folder's canonical path, so the later start meets the first one's window.
TEST_F(Instance, EverySpellingOfANewFolderGivesTheIdItHasOnceItExists) {
  fs::create_directories(root / "other");
  fs::create_symlink(root, root / "link-to-root");
  const std::string relative = fs::relative(data, fs::current_path()).string();
  ASSERT_TRUE(fs::path(relative).is_relative()) << relative;
  const std::vector<std::string> spellings = {
      data.string(),
      data.string() + "/",
      data.string() + "//",
      data.string() + "/.",
      data.string() + "/./",
      (root / "other/../q").string(),
      (root / "other/../q/").string(),
      (root / "q/sub/..").string(),
      (root / "link-to-root/q/").string(),
      relative,
      relative + "/",
  };
  std::vector<std::string> before;
  for (const std::string& spelling : spellings)
    before.push_back(id_for(spelling));
  fs::create_directories(data);
  const std::string id = id_for(fs::canonical(data).string());
  for (size_t i = 0; i < spellings.size(); ++i) {
    EXPECT_EQ(before[i], id) << "before the folder exists: " << spellings[i];
    EXPECT_EQ(id_for(spellings[i]), id) << "once it exists: " << spellings[i];
  }
}

TEST_F(Instance, AClaimOfAFolderHeldElsewhereIsRefusedInTheSettingsLanguage) {
  fs::create_directories(data);
  lib_test::write_file(data / "settings.json", R"({"ui":{"language":"it"}})");
  auto other = paths::lock_data_folder(data);
  ASSERT_TRUE(other);

  auto refused = lib::claim_data_folder(startup_env());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().in_use);
  EXPECT_FALSE(refused.error().folder);
  EXPECT_EQ(refused.error().text,
            "Quorvan è già in esecuzione con questa cartella dati: " + data.string());
}

// A lock file that cannot be used is no folder in use, but its message is the user's all the
// same: translated, naming the file and what to do.
TEST_F(Instance, AFolderAtTheLockFilesNameIsRefusedInTheSettingsLanguage) {
  fs::create_directories(data / paths::kDataLockFile);
  lib_test::write_file(data / "settings.json", R"({"ui":{"language":"it"}})");
  auto refused = lib::claim_data_folder(startup_env());
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().in_use);
  EXPECT_FALSE(refused.error().folder);
  EXPECT_EQ(refused.error().text,
            "Il file di blocco della cartella dati non è un file normale: " +
                (data / paths::kDataLockFile).string() +
                ". Spostalo altrove o eliminalo, poi avvia di nuovo Quorvan.");
}

// Without readable settings the system's locale decides; a settings file that is not a record is
// left where it is (start-up would move it aside, but this folder is another process's).
TEST_F(Instance, ARefusedClaimReadsTheLocaleAndWritesNothing) {
  fs::create_directories(data);
  lib_test::write_file(data / "settings.json", "{ not json");
  auto other = paths::lock_data_folder(data);
  ASSERT_TRUE(other);
  struct Case {
    const char* lang;
    const char* text;
    const char* heading;  // the dialog's, above the text
  };
  for (const Case& c :
       {Case{"en_GB.UTF-8",
             "Quorvan is already running with this data folder: ", "Quorvan cannot start"},
        Case{"it_IT.UTF-8", "Quorvan è già in esecuzione con questa cartella dati: ",
             "Quorvan non può avviarsi"}}) {
    env["LANG"] = c.lang;
    auto refused = lib::claim_data_folder(startup_env());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, c.text + data.string());
    EXPECT_EQ(lib::refusal_heading(), c.heading);
  }
  EXPECT_EQ(lib_test::read_file(data / "settings.json"), "{ not json");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(data))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"quorvan.lock", "settings.json"}));
}

// The process keeps what it claimed: a second claim of its own folder succeeds (start-up may ask
// twice), and nothing else can take the folder meanwhile.
TEST_F(Instance, AClaimHoldsTheFolderForTheRestOfTheProcess) {
  ASSERT_TRUE(lib::claim_data_folder(startup_env()));
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(lib::claim_data_folder(startup_env()));
  auto other = paths::lock_data_folder(data);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, paths::DataLockFailure::Kind::HeldElsewhere);
  start();
  // The lock is held, so start-up has nothing to say about it.
  EXPECT_EQ(lib_test::read_file(data / "logs" / "launcher.log").find("without its lock"),
            std::string::npos);
}

// A data folder that cannot be made or entered is no folder in use: its message names the part of
// its path that stopped it and why (a path too long is said to be, also one too long for the
// folders and the lock file made in it), in the language the locale asks for
// (it has no settings to read, or none it may read), and nothing is made in its place, at the
// missing target of its link or on the way to it.
TEST_F(Instance, AFolderThatCannotBeMadeIsNotInUse) {
  struct Case {
    const char* what;
    const char* lang;
    std::function<void()> make;
    std::function<std::string()> text;
    const char* left;  // the one entry of the case's folder afterwards
    // The folder, inside the case's folder, that the case closes to a user, who then claims the
    // data folder (as_a_user).
    const char* closed = nullptr;
  };
  const auto in_locked = [&] {
    fs::create_directories(root / "locked");
    data = root / "locked/q";
  };
  // A data folder of `length` bytes below d1, which is there.
  const auto of_length = [&](std::size_t length) {
    return [&, length] {
      fs::create_directories(root / "d1");
      data = testing_support::path_of_length(root / "d1", length);
    };
  };
  const auto too_long = of_length(5000);
  const auto made = [&] { fs::create_directories(data); };
  const Case cases[] = {
      {"a file above the folder", "C.UTF-8",
       [&] {
         lib_test::write_file(root / "in-the-way", "");
         data = root / "in-the-way/q";
       },
       [&] {
         return "The folder " + (root / "in-the-way").string() +
                " cannot be created: something that is not a folder is in its place. Move it "
                "away or remove it.";
       },
       "in-the-way"},
      {"a file in its place", "C.UTF-8", [&] { lib_test::write_file(data, ""); },
       [&] {
         return "The folder " + data.string() +
                " cannot be created: something that is not a folder is in its place. Move it "
                "away or remove it.";
       },
       "q"},
      {"a link to a disk not connected", "it_IT.UTF-8",
       [&] { fs::create_directory_symlink(root / "usbdisk/quorvan", data); },
       [&] {
         return "La cartella " + data.string() + " non si può creare: rimanda a " +
                (root / "usbdisk/quorvan").string() +
                ", che manca. Il disco su cui si trova potrebbe non essere collegato.";
       },
       "q"},
      {"a folder the user cannot enter above the folder", "C.UTF-8", in_locked,
       [&] {
         return "The folder " + data.string() + " cannot be opened: " + (root / "locked").string() +
                " cannot be entered: Permission denied (os error 13)";
       },
       "locked", "locked"},
      {"a folder the user cannot enter, in Italian", "it_IT.UTF-8", in_locked,
       [&] {
         return "La cartella " + data.string() + " non si può aprire: non si può entrare in " +
                (root / "locked").string() + ": Permission denied (os error 13)";
       },
       "locked", "locked"},
      // The data folder itself, there but closed to the user (another user's, mode 0700): it is
      // named as such, with no lock file to remove.
      {"the data folder is one the user cannot enter", "C.UTF-8", made,
       [&] {
         return "The folder " + data.string() +
                " cannot be entered: Permission denied (os error 13)";
       },
       "q", "q"},
      {"the data folder is one the user cannot enter, in Italian", "it_IT.UTF-8", made,
       [&] {
         return "Non si può entrare nella cartella " + data.string() +
                ": Permission denied (os error 13)";
       },
       "q", "q"},
      // The base folder content/updates, 16 bytes longer, would pass the system's 4095 bytes
      // (the lock file too, 13 bytes longer, at 4083): refused before the data folder is made.
      {"a path that leaves no room for the base folders", "C.UTF-8", of_length(4080),
       [&] {
         return "The data folder " + data.string() +
                " cannot be used: its path is too long (4080 bytes). The folders and files "
                "Quorvan makes in it would pass the 4095 bytes the system allows; the data "
                "folder's path may have at most 4079 bytes.";
       },
       "d1"},
      {"a path that leaves no room for the lock file, in Italian", "it_IT.UTF-8", of_length(4083),
       [&] {
         return "La cartella dati " + data.string() +
                " non si può usare: il suo percorso è troppo lungo (4083 byte). Le cartelle e i "
                "file che Quorvan vi crea supererebbero i 4095 byte consentiti dal sistema; il "
                "percorso della cartella dati può avere al massimo 4079 byte.";
       },
       "d1"},
      {"a path too long", "C.UTF-8", too_long,
       [&] {
         return "The folder " + data.string() +
                " cannot be created: its path is too long (5000 bytes, more than the 4095 the "
                "system allows).";
       },
       "d1"},
      {"a path too long, in Italian", "it_IT.UTF-8", too_long,
       [&] {
         return "La cartella " + data.string() +
                " non si può creare: il suo percorso è troppo lungo (5000 byte, più dei 4095 "
                "consentiti dal sistema).";
       },
       "d1"},
      {"a name too long", "C.UTF-8", [&] { data = root / "d1" / std::string(256, 'n') / "q"; },
       [&] {
         return "The folder " + data.string() + " cannot be created: the name " +
                std::string(256, 'n') +
                " in its path is too long (256 bytes, more than the 255 the system allows).";
       },
       nullptr},
  };
  // As nobody, when the test runs as root, reaches the cases through this folder.
  ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root = tmp_.path() / c.what;
    data = root / "q";
    fs::create_directories(root);
    c.make();
    env["QUORVAN_DATA_DIR"] = data.string();
    env["LANG"] = c.lang;
    // The heading is worded with the text, in the folder's language, by the process that claims.
    const auto claim = [&] {
      auto refused = lib::claim_data_folder(startup_env());
      if (refused) return std::string("claimed");
      return (refused.error().in_use   ? "in use: "
              : refused.error().folder ? "folder: "
                                       : "other: ") +
             refused.error().text + " | " + std::string(lib::refusal_heading());
    };
    if (c.closed != nullptr) testing_support::close_folder(root / c.closed);
    const std::string seen = c.closed != nullptr ? testing_support::as_a_user(claim) : claim();
    if (c.closed != nullptr) testing_support::reopen_folder(root / c.closed);
    EXPECT_EQ(seen, "folder: " + c.text() + " | " +
                        (std::string_view(c.lang) == "it_IT.UTF-8" ? "Quorvan non può avviarsi"
                                                                   : "Quorvan cannot start"));
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      names.insert(fs::relative(entry.path(), root).string());
    EXPECT_EQ(names, c.left != nullptr ? std::set<std::string>{c.left} : std::set<std::string>{});
  }
}

}  // namespace
