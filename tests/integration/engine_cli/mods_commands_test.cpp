#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "driver.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

class ModCommands : public ::testing::Test {
 protected:
  engine_cli::Outcome invoke(const std::string& command, const std::string& args = "{}",
                             const std::string& lang = "C") {
    return engine_cli::qv_dev({"invoke", command, args}, env(lang), tmp_.path());
  }

  std::vector<std::string> env(const std::string& lang = "C") const {
    return {"QUORVAN_DATA_DIR=" + data().string(), "HOME=" + tmp_.path().string(),
            "PATH=/usr/bin:/bin", "LANG=" + lang};
  }
  fs::path data() const { return tmp_ / "q"; }
  fs::path enabled() const { return data() / "compat/load/0100152000022000"; }
  fs::path disabled() const { return data() / "compat/load-disabled/0100152000022000"; }

  testing_support::TempDir tmp_;
};

TEST_F(ModCommands, NoModsLeaveOnlyTheEnabledRoot) {
  auto r = invoke("list_mods");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_TRUE(fs::is_directory(enabled()));
  EXPECT_FALSE(fs::exists(disabled().parent_path()));
}

TEST_F(ModCommands, ListShowsFoldersOfBothRootsSortedByUnicodeLowerCase) {
  // Alpha: romfs and cheats folders, a file named exefs, nested files and a link to a big folder.
  write_file(enabled() / "Alpha/romfs/a.bin", "1234567890");
  write_file(enabled() / "Alpha/romfs/deep/er/b.bin", "12345");
  fs::create_directories(enabled() / "Alpha/cheats");
  write_file(enabled() / "Alpha/exefs", "abc");
  write_file(tmp_ / "outside/big.bin", std::string(1000, 'x'));
  fs::create_directory_symlink(tmp_ / "outside", enabled() / "Alpha/romfs/linked");
  struct stat link_info;
  ASSERT_EQ(::lstat((enabled() / "Alpha/romfs/linked").c_str(), &link_info), 0);
  const auto alpha_size = 18 + static_cast<std::uint64_t>(link_info.st_size);
  // A case-only twin in the disabled root, names that plain byte order or ASCII lower-casing
  // would put elsewhere, a plain file, a link to a folder and the built-in mod in both roots.
  fs::create_directories(disabled() / "alpha/exefs");
  fs::create_directories(enabled() / "beta");
  fs::create_directories(enabled() / "\xCE\xA9mega");  // Ωmega: ω sorts after ψ
  fs::create_directories(enabled() / "\xCF\x88i");     // ψi
  write_file(enabled() / "readme.txt", "not a mod");
  fs::create_directory_symlink(tmp_ / "outside", enabled() / "Linked");
  fs::create_directories(enabled() / "Quorvan 60fps split-screen/exefs");
  fs::create_directories(disabled() / "Quorvan 60fps split-screen");

  auto r = invoke("list_mods");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto list = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> order;
  for (const auto& mod : list)
    order.push_back(mod["name"]);
  const std::vector<std::string> expected_order = {"Alpha",  "alpha",     "beta",
                                                   "Linked", "\xCF\x88i", "\xCE\xA9mega"};
  EXPECT_EQ(order, expected_order);

  const nlohmann::ordered_json alpha = {{"name", "Alpha"},
                                        {"path", (enabled() / "Alpha").string()},
                                        {"enabled", true},
                                        {"kinds", {"romfs", "cheats"}},
                                        {"size", alpha_size}};
  EXPECT_EQ(list[0].dump(), alpha.dump());
  EXPECT_EQ(list[1]["enabled"], false);
  EXPECT_EQ(list[1]["kinds"], nlohmann::json({"exefs"}));
  EXPECT_EQ(list[3]["size"], 1000);
}

// The list is answered on the main thread: a mod folder that is a link to a huge tree must not
// hold it. The size then counts what the bounded walk saw. How soon the bounded walk ends is
// checked where its limits are given (ModSizeWalk); here the driver's list answers, with a size.
TEST_F(ModCommands, AModLinkedToAHugeTreeAnswersWithItsSize) {
  for (const char* tree : {"/usr", "/"}) {
    SCOPED_TRACE(tree);
    fs::remove_all(enabled());
    fs::create_directories(enabled());
    fs::create_directory_symlink(tree, enabled() / "Huge");
    const auto r = invoke("list_mods");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "Huge");
    EXPECT_GT(list[0]["size"].get<std::uint64_t>(), 0u);
  }
}

// Mods linked to huge trees take no time from the mods walked after them (the disabled root comes
// last): each gets its size, the last one its whole size.
TEST_F(ModCommands, HugeModsLeaveEveryOtherModItsSize) {
  fs::create_directories(enabled());
  const char* const trees[] = {"/", "/usr", "/"};
  for (int i = 0; i < 3; ++i)
    fs::create_directory_symlink(trees[i], enabled() / ("Huge " + std::to_string(i)));
  // Sizes are lengths, so a sparse file of 50 MiB does.
  write_file(disabled() / "Sized/romfs/data/pack.bin", "");
  fs::resize_file(disabled() / "Sized/romfs/data/pack.bin", 50ull << 20);

  const auto r = invoke("list_mods");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 4u);
  for (const auto& mod : list) {
    SCOPED_TRACE(mod.dump());
    if (mod["name"] == "Sized") {
      EXPECT_EQ(mod["size"], 50ull << 20);
    } else {
      EXPECT_GT(mod["size"].get<std::uint64_t>(), 0u);
    }
  }
}

// A folder mounted inside a mod (a network share, say) is not walked: the size counts the mod
// folder's own file system only. The mount lives in a mount namespace made for the one run.
TEST_F(ModCommands, SizeStaysOnTheModFoldersFileSystem) {
  write_file(enabled() / "Mounted/romfs/a.bin", "1234567890");
  fs::create_directories(enabled() / "Mounted/share");
  const std::string script =
      "mount -t tmpfs quorvan-test \"$1\" && head -c 5000 /dev/zero > \"$1/big\" &&"
      " exec \"$2\" invoke list_mods '{}'";
  auto r = engine_cli::run(
      {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
       (enabled() / "Mounted/share").string(), engine_cli::qv_dev_path()},
      env(), tmp_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["size"], 10);
}

TEST_F(ModCommands, SetEnabledMovesBetweenRootsAndRefusesBadNames) {
  write_file(disabled() / "Speed/romfs/x", "x");
  // Both roots are there, so "." would name an entry of each: it is refused before any look.
  for (const bool on : {true, false}) {
    for (const char* name : {R"("")", R"(".")", R"("..")", R"("a/b")", R"("a\\b")", R"("/")",
                             R"("./")", R"("a\u0000b")"}) {
      auto r = invoke("set_mod_enabled", std::string(R"({"name":)") + name + R"(,"enabled":)" +
                                             (on ? "true" : "false") + "}");
      EXPECT_EQ(r.status, 1) << name << " on " << on;
      EXPECT_EQ(r.err, "Invalid name\n") << name << " on " << on;
    }
  }
  auto italian = invoke("set_mod_enabled", R"({"name":".","enabled":false})", "it_IT.UTF-8");
  EXPECT_EQ(italian.err, "Nome non valido\n");
  auto moved = invoke("set_mod_enabled", R"({"name":"Speed","enabled":true})");
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(moved.out, "null\n");
  EXPECT_TRUE(fs::exists(enabled() / "Speed/romfs/x"));
  EXPECT_FALSE(fs::exists(disabled() / "Speed"));

  auto again = invoke("set_mod_enabled", R"({"name":"Speed","enabled":true})");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "No such file or directory (os error 2)\n");

  auto back = invoke("set_mod_enabled", R"({"name":"Speed","enabled":false})");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(fs::exists(disabled() / "Speed/romfs/x"));
}

// A folder whose name is not UTF-8 is listed under its name as lossy UTF-8 (U+FFFD for each bad
// run), and that name, as the page sends it back, switches the folder itself. Folders that the
// list shows under one name are refused, and none of them moves.
TEST_F(ModCommands, FoldersNamedInOtherBytesSwitchByTheNameTheListShows) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  write_file(disabled() / "Kart\xFF HD/romfs/x", "x");
  fs::create_directories(disabled() / "Twin\xFE");
  fs::create_directories(disabled() / "Twin\xFF");
  fs::create_directories(disabled() / "Lone\xFE");
  write_file(disabled() / "Lone\xFF", "a file, not a mod");
  fs::create_directories(disabled() / ("Real" + bad));  // U+FFFD in a UTF-8 name of its own

  auto listed = invoke("list_mods");
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> names, paths;
  for (const auto& mod : nlohmann::json::parse(listed.out)) {
    names.push_back(mod["name"]);
    paths.push_back(mod["path"]);
  }
  const std::vector<std::string> expected_names = {"Kart" + bad + " HD", "Lone" + bad, "Real" + bad,
                                                   "Twin" + bad, "Twin" + bad};
  EXPECT_EQ(names, expected_names);
  EXPECT_EQ(paths[0], disabled().string() + "/Kart" + bad + " HD");

  const std::string several = "Several mods are shown as “Twin" + bad +
                              "”; rename them in the mods folders so that each shows a name of "
                              "its own\n";
  struct Case {
    std::string shown;   // the name the page sends
    std::string folder;  // the folder that moves, or "" when the command fails
    std::string error;
  };
  const Case cases[] = {
      {"Kart" + bad + " HD", "Kart\xFF HD", ""},
      {"Lone" + bad, "Lone\xFE", ""},  // the file of the same shown name is no mod
      {"Real" + bad, "Real" + bad, ""},
      {"Twin" + bad, "", several},
      {"Gone" + bad, "", "No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    auto r = invoke("set_mod_enabled", nlohmann::json{{"name", c.shown}, {"enabled", true}}.dump());
    if (c.folder.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.error);
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(enabled() / c.folder));
    EXPECT_FALSE(fs::exists(disabled() / c.folder));
  }
  EXPECT_TRUE(fs::is_directory(disabled() / "Twin\xFE"));
  EXPECT_TRUE(fs::is_directory(disabled() / "Twin\xFF"));
  EXPECT_TRUE(fs::is_regular_file(disabled() / "Lone\xFF"));
  EXPECT_TRUE(fs::exists(enabled() / "Kart\xFF HD/romfs/x"));

  // And back off, by the name the list now shows for it in the enabled root.
  auto off =
      invoke("set_mod_enabled", nlohmann::json{{"name", names[0]}, {"enabled", false}}.dump());
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_TRUE(fs::exists(disabled() / "Kart\xFF HD/romfs/x"));
  EXPECT_FALSE(fs::exists(enabled() / "Kart\xFF HD"));
}

// The command answers with the text that names the mod; neither copy moves.
TEST_F(ModCommands, SetEnabledWithACopyInTheOtherRootNamesTheMod) {
  write_file(enabled() / "Speed/romfs/on.bin", "on");
  write_file(disabled() / "Speed/romfs/off.bin", "off");
  auto r = invoke("set_mod_enabled", R"({"name":"Speed","enabled":true})");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "A mod named “Speed” is already on; rename or remove one of its two copies in the mods "
            "folders\n");
  EXPECT_TRUE(fs::exists(enabled() / "Speed/romfs/on.bin"));
  EXPECT_TRUE(fs::exists(disabled() / "Speed/romfs/off.bin"));
}

TEST_F(ModCommands, FoldersAreCreatedAndOpened) {
  auto folder = invoke("mods_folder");
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(folder.out, "\"" + enabled().string() + "\"\n");
  EXPECT_TRUE(fs::is_directory(enabled()));

  auto logs = invoke("open_folder", R"({"which":"logs"})");
  ASSERT_EQ(logs.status, 0) << logs.err;
  EXPECT_NE(logs.err.find("would open " + (data() / "logs").string()), std::string::npos);

  fs::remove_all(enabled());
  auto mods = invoke("open_folder", R"({"which":"mods"})");
  ASSERT_EQ(mods.status, 0) << mods.err;
  EXPECT_TRUE(fs::is_directory(enabled()));

  auto unknown = invoke("open_folder", R"({"which":"Mods"})");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "cartella sconosciuta: Mods\n");

  // A file where the folder belongs: the operating system's text.
  fs::remove_all(data() / "compat/load");
  write_file(data() / "compat/load", "");
  auto blocked = invoke("open_folder", R"({"which":"mods"})");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "Not a directory (os error 20)\n");
}

}  // namespace
