#include "corvalis/data_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/temp_file.hpp"
#include "corvalis/detail/game_files.hpp"
#include "pkggen.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::inode;
using testing_support::read_file;
using testing_support::write_file;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

const fs::path& packages() {
  static testing_support::TempDir dir;
  static const bool made = [] {
    testing_support::run_pkggen("packages", dir.path());
    return true;
  }();
  (void)made;
  return dir.path();
}

TEST(FirmwareNcas, NamesAndOrderOfTheListing) {
  const std::vector<std::string> listing = {
      "b.cnmt.nca", "a.NCA", ".quorvan-firmware", ".nca", "..",
      "c.nca.txt",  "b.nca", "d.x.Nca",           "e.",
  };
  const auto ncas = corvalis::list_firmware_ncas("/r", listing);
  std::vector<std::pair<std::string, fs::path>> got;
  for (const auto& n : ncas)
    got.emplace_back(n.name, n.path);
  // b.nca comes from the first file that gives that name.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, fs::path>>{
                     {"b.nca", "/r/b.cnmt.nca"}, {"a.nca", "/r/a.NCA"}, {"d.nca", "/r/d.x.Nca"}}));
}

TEST(DlcNcaEntries, OnlyContentNcasLowerCasedInTableOrder) {
  const std::vector<nx::pfs0::Pfs0Entry> table = {
      {"ABC.NCA", 0, 1}, {"def.cnmt.nca", 1, 1}, {"ticket.tik", 2, 1}, {"Z.nca", 3, 1}};
  EXPECT_EQ(corvalis::dlc_nca_entries(table, 7),
            (std::vector<corvalis::DlcNca>{{"/abc.nca", 7}, {"/z.nca", 7}}));
}

// An emulator user folder as the preparation leaves it, and the data folder laid out from it.
class SetupDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(e_ / "keys/prod.keys", "prod v1");
    write_file(tmp_ / "title.src", "title v1");
    fs::create_symlink(tmp_ / "title.src", e_ / "keys/title.keys");
    write_file(firmware_ / "x.cnmt.nca", "meta nca");
    write_file(firmware_ / "y.NCA", "program nca");
    write_file(firmware_ / ".quorvan-firmware", "marker");
    manifest_.base = "/c/base.nsp";
    manifest_.update = "/c/update \"4.0.1\".nsp";
    manifest_.update_version = 0x170000;
  }

  std::expected<void, std::string> setup() { return corvalis::setup_data_dir(layout_, manifest_); }

  testing_support::TempDir tmp_;
  paths::DataLayout layout_ = paths::layout_for_data_dir(tmp_ / "data");
  fs::path e_ = layout_.compat_dir;
  fs::path firmware_ = e_ / "nand/system/Contents/registered";
  fs::path d_ = tmp_ / "data/online";
  fs::path t_ = d_ / "bis/system/Contents/registered";
  fs::path g_ = d_ / "games/0100152000022000";
  paths::Manifest manifest_;
};

TEST_F(SetupDataDir, LaysOutKeysFirmwareAndGameFiles) {
  manifest_.dlc = {(packages() / "dlc-entries.nsp").string()};
  // Left over from an earlier firmware: a folder, a file, and a link to a folder outside.
  write_file(t_ / "old.nca/00", "old");
  write_file(t_ / "stale", "old");
  write_file(tmp_ / "outside/keep", "not ours");
  fs::create_directories(t_);
  fs::create_directory_symlink(tmp_ / "outside", t_ / "link.nca");

  ASSERT_EQ(setup(), (std::expected<void, std::string>()));

  EXPECT_EQ(read_file(d_ / "corvalis_setup_done"), "1");
  EXPECT_EQ(read_file(d_ / "corvalis_patchnote_version"), "1.10.6");
  EXPECT_EQ(read_file(d_ / "system/prod.keys"), "prod v1");
  EXPECT_EQ(read_file(d_ / "system/title.keys"), "title v1");
  EXPECT_EQ(names_in(t_), (std::set<std::string>{"x.nca", "y.nca"}));
  EXPECT_EQ(inode(t_ / "x.nca/00"), inode(firmware_ / "x.cnmt.nca"));
  EXPECT_EQ(read_file(t_ / "y.nca/00"), "program nca");
  EXPECT_EQ(read_file(tmp_ / "outside/keep"), "not ours");

  EXPECT_EQ(read_file(g_ / "updates.json"),
            "{\n  \"paths\": [\n    \"/c/update \\\"4.0.1\\\".nsp\"\n  ],\n"
            "  \"selected\": \"/c/update \\\"4.0.1\\\".nsp\"\n}");
  // The title id is above 2^53: it must come out exactly, as an integer.
  EXPECT_EQ(read_file(g_ / "dlc.json"),
            "[\n  {\n    \"dlc_nca_list\": [\n      {\n        \"is_enabled\": true,\n"
            "        \"path\": \"/abc.nca\",\n        \"title_id\": 72080821221208065\n"
            "      }\n    ],\n    \"path\": \"" +
                manifest_.dlc[0] + "\"\n  }\n]");
}

TEST_F(SetupDataDir, SecondLayoutKeepsMarkersAndFirmwareButRewritesTheRest) {
  manifest_.dlc = {(packages() / "dlc-entries.nsp").string()};
  ASSERT_TRUE(setup());
  const ino_t x = inode(t_ / "x.nca/00");
  const ino_t y = inode(t_ / "y.nca/00");
  write_file(d_ / "corvalis_setup_done", "engine's own");
  write_file(e_ / "keys/prod.keys", "prod v2");
  manifest_.dlc.clear();
  manifest_.update = "/c/other.nsp";

  ASSERT_TRUE(setup());
  EXPECT_EQ(read_file(d_ / "corvalis_setup_done"), "engine's own");
  EXPECT_EQ(read_file(d_ / "system/prod.keys"), "prod v2");
  EXPECT_EQ(inode(t_ / "x.nca/00"), x);
  EXPECT_EQ(inode(t_ / "y.nca/00"), y);
  EXPECT_EQ(read_file(firmware_ / "x.cnmt.nca"), "meta nca");
  EXPECT_EQ(read_file(g_ / "dlc.json"), "[]");
  EXPECT_NE(read_file(g_ / "updates.json").find("/c/other.nsp"), std::string::npos);
}

TEST_F(SetupDataDir, FirmwareErrorsComeAfterMarkersAndKeys) {
  fs::remove_all(firmware_);
  EXPECT_EQ(setup(), std::unexpected(std::string(
                         "Firmware not installed yet (No such file or directory (os error 2)): "
                         "run the preparation again")));
  fs::create_directories(firmware_);
  write_file(firmware_ / ".quorvan-firmware", "marker");
  EXPECT_EQ(setup(),
            std::unexpected(std::string("Firmware not installed yet: run the preparation again")));
  EXPECT_EQ(read_file(d_ / "corvalis_setup_done"), "1");
  EXPECT_EQ(read_file(d_ / "system/prod.keys"), "prod v1");
  EXPECT_FALSE(fs::exists(g_));
}

TEST_F(SetupDataDir, DlcErrorsLeaveDlcJsonUnwritten) {
  const fs::path no_id = packages() / "ticket-3-bytes.nsp";
  manifest_.dlc = {(packages() / "dlc-entries.nsp").string(), no_id.string()};
  EXPECT_EQ(setup(), std::unexpected("No title id in " + no_id.string()));
  manifest_.dlc = {(packages() / "not-a-package.nsp").string()};
  EXPECT_EQ(setup(), std::unexpected(std::string("not a PFS0 container (bad magic)")));
  EXPECT_TRUE(fs::exists(g_ / "updates.json"));
  EXPECT_FALSE(fs::exists(g_ / "dlc.json"));
}

// A firmware copy cut short (killed, or the window closed, mid-way) left its temporary and no 00
// in the file's folder: the next layout takes it before it fills the folder, and leaves alone a
// temporary that a running copy holds and what is not the launcher's.
TEST_F(SetupDataDir, AFirmwareCopyCutShortIsTakenBeforeTheFolderIsFilled) {
  const fs::path abandoned = t_ / "x.nca" / ".qv-0123456789abcdef.tmp";
  write_file(abandoned, "half a copy");
  write_file(t_ / "y.nca" / "notes.part", "the user's");
  auto held = base::TempFile::create(t_ / "y.nca", ".tmp", 0600);
  ASSERT_TRUE(held);

  ASSERT_EQ(setup(), (std::expected<void, std::string>()));

  EXPECT_EQ(names_in(t_ / "x.nca"), (std::set<std::string>{"00"}));
  EXPECT_EQ(names_in(t_ / "y.nca"),
            (std::set<std::string>{"00", "notes.part", held->path().filename().string()}));
}

}  // namespace
