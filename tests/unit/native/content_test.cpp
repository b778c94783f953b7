#include "native/detail/content.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(ListDlcFiles, OnlyNspPackagesInByteOrder) {
  TempDir home;
  const auto dlc = home / "data/lumenforge/content/dlc";
  EXPECT_TRUE(native::list_dlc_files(home.path()).empty());
  for (const char* name :
       {"b.nsp", "B.nsp", "a.nsp", "notes.txt", "c.NSP", ".nsp", "d.nsp.part", "..nsp"}) {
    write_file(dlc / name, "");
  }
  const std::vector<std::filesystem::path> expected = {dlc / "..nsp", dlc / "B.nsp", dlc / "a.nsp",
                                                       dlc / "b.nsp"};
  EXPECT_EQ(native::list_dlc_files(home.path()), expected);
}

}  // namespace
