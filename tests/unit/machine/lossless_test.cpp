#include "machine/lossless.hpp"

#include <gtest/gtest.h>

#include "env_table.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::env_table;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::string_view kDll = "steamapps/common/Lossless Scaling/Lossless.dll";

TEST(FindLosslessDll, ExplicitFileThenSteamRootsThenTheirLibraries) {
  TempDir home;
  auto find = [&](testing_support::EnvTable env) {
    env.emplace("HOME", home.path().string());
    return machine::find_lossless_dll(env_table(std::move(env)));
  };
  EXPECT_EQ(find({}), std::nullopt);

  // A library named by the second root's libraryfolders.vdf, its path written with doubled
  // backslashes; the first root's own vdf names a library without the DLL.
  const fs::path library = home / "games\\steam";
  write_file(library / kDll, "dll");
  write_file(home / ".local/share/Steam/steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + (home / "empty").string() +
                 "\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n");
  write_file(home / ".steam/steam/steamapps/libraryfolders.vdf",
             "  \"path\"   \"" + home.path().string() + "/games\\\\steam\"  \r\n" +
                 "\"paths\" \"/nowhere\"\n");
  EXPECT_EQ(find({}), library / kDll);

  // A Steam root itself comes before the libraries of later roots.
  write_file(home / ".steam/steam" / kDll, "dll");
  EXPECT_EQ(find({}), home / ".steam/steam" / kDll);

  // The variable wins when it names a regular file, and is ignored for a folder.
  write_file(home / "mine.dll", "dll");
  EXPECT_EQ(find({{"QUORVAN_LOSSLESS_DLL", (home / "mine.dll").string()}}), home / "mine.dll");
  EXPECT_EQ(find({{"QUORVAN_LOSSLESS_DLL", home.path().string()}}), home / ".steam/steam" / kDll);
}

TEST(FindLosslessDll, UnsetHomeLooksBelowTheWorkingFolder) {
  TempDir dir;
  write_file(dir / ".var/app/com.valvesoftware.Steam/.local/share/Steam" / kDll, "dll");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto found = machine::find_lossless_dll(env_table({}));
  fs::current_path(before);
  EXPECT_EQ(found, fs::path(".var/app/com.valvesoftware.Steam/.local/share/Steam") / kDll);
}

}  // namespace
