#include "prepare/content_names.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "paths/data_layout.hpp"
#include "support.hpp"

namespace {

using namespace prepare_test;
using testing_support::write_file;

TEST(ContentNames, VersionLabels) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0, "1.0.0"}, {0x140000, "3.0.4"}, {0x170000, "4.0.1"}, {0x150000, "v1376256"}, {1, "v1"}};
  for (const auto& [version, label] : cases)
    EXPECT_EQ(prepare::version_label(version), label) << version;
}

TEST(ContentNames, DlcOutputNames) {
  const std::tuple<std::size_t, fs::path, std::string> cases[] = {
      {0, "/g/DLC Pack.nsz", "dlc-0.DLC Pack.nsp"},
      {0, "/g/pack.NSZ", "dlc-0.pack.NSZ"},  // only the exact lower case is replaced
      {0, "/g/a.nsz.nsz", "dlc-0.a.nsp.nsp"},
      {3, "/g/extra.nsp", "dlc-3.extra.nsp"},
      {1, "/g/", "dlc-1.nsp"},
      {2, "/g/bad\xff.nsz", "dlc-2.nsp"},
  };
  for (const auto& [index, source, name] : cases)
    EXPECT_EQ(prepare::dlc_output_name(index, source), name) << source;
}

class StaleContent : public WithLog {};

TEST_F(StaleContent, OldOutputsGoForeignFilesStay) {
  const fs::path dir = tmp / "updates";
  const fs::path kept[] = {dir / "update-4.0.1.nsp", dir / "dlc-0.pack.NSZ"};
  for (const char* name :
       {"update-4.0.1.nsp", "update-4.0.1.nsp.source", "update-4.0.1.nsp.part", "dlc-0.pack.NSZ",
        "dlc-0.pack.nsp.source", "update-3.0.4.nsp", "update-3.0.4.nsp.source",
        "DLC-1.old.NSP.PART", "notes.txt", "base-x.nsp.bak", "update.nsp"})
    write_file(dir / name, "x");
  fs::create_directories(dir / "dlc-5.nsp");
  write_file(tmp / "elsewhere.nsp", "the link's target");
  fs::create_symlink(tmp / "elsewhere.nsp", dir / "dlc-9.nsp");

  prepare::remove_stale_content(dir, kept);
  prepare::remove_stale_content(tmp / "missing", kept);  // nothing to list: nothing happens

  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"update-4.0.1.nsp", "update-4.0.1.nsp.source",
                                         "update-4.0.1.nsp.part", "dlc-0.pack.NSZ",
                                         "dlc-0.pack.nsp.source", "notes.txt", "base-x.nsp.bak",
                                         "update.nsp", "dlc-5.nsp"}));
  // A link is removed itself, never what it points to.
  EXPECT_TRUE(fs::exists(tmp / "elsewhere.nsp"));
  EXPECT_TRUE(has_line(log_path(), "removed stale content " + (dir / "update-3.0.4.nsp").string()));
  EXPECT_TRUE(has_line(log_path(), "removed stale content " + (dir / "dlc-9.nsp").string()));
}

// Temporary files of conversions cut short go from the two folders conversions write; a file a
// conversion still writes (it holds a lock on it, here through another descriptor of this very
// process) stays, and so does everything that is not a launcher's temporary file: a user's
// "notes.part", here and in a content/base that is a link to another folder, which is swept as
// the conversions reach it.
TEST_F(StaleContent, AbandonedConversionFilesGoBusyOnesStay) {
  const paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
  const fs::path base = layout.base_dir, updates = layout.updates_dir;
  const fs::path abandoned = updates / ".qv-00000000000000ab.part";
  for (const fs::path& file :
       {abandoned, updates / ".qv-00000000000000cd.tmp", updates / "dlc-0.pack.NSZ.part",
        updates / "update-4.0.1.nsp", updates / "update-4.0.1.nsp.part", updates / "notes.txt",
        updates / "notes.part", updates / "nested/dlc-1.x.nsp.part",
        layout.content_dir / "manifest.json.part", tmp / "outside.part"})
    write_file(file, "x");
  fs::create_directories(updates / "folder.part");
  fs::create_symlink(tmp / "outside.part", updates / "link.part");
  const base::OwnedFd busy(
      ::open((updates / "update-4.0.1.nsp.part").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(busy);
  ASSERT_EQ(::flock(busy.get(), LOCK_EX | LOCK_NB), 0);
  // A writer's own temporary, held while it writes.
  auto writing = base::TempFile::create(updates, ".part", 0600);
  ASSERT_TRUE(writing);
  // content/base moved to another disk by hand and linked back.
  const fs::path disk = tmp / "other-disk";
  for (const fs::path& file :
       {disk / "movie.mkv.part", disk / ".qv-00000000000000ef.part", disk / "base-1.0.0.nsp.part"})
    write_file(file, "x");
  fs::create_directories(base.parent_path());
  fs::create_directory_symlink(disk, base);

  prepare::remove_abandoned_conversions(layout);

  for (const fs::path& gone :
       {abandoned, updates / ".qv-00000000000000cd.tmp", updates / "dlc-0.pack.NSZ.part",
        base / ".qv-00000000000000ef.part", base / "base-1.0.0.nsp.part"}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(has_line(log_path(), "removed abandoned temporary file " + gone.string())) << gone;
  }
  for (const fs::path& kept :
       {updates / "update-4.0.1.nsp", updates / "update-4.0.1.nsp.part", updates / "notes.txt",
        updates / "notes.part", updates / "nested/dlc-1.x.nsp.part",
        layout.content_dir / "manifest.json.part", updates / "folder.part", updates / "link.part",
        tmp / "outside.part", writing->path(), disk / "movie.mkv.part"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  // Missing folders: nothing to do.
  prepare::remove_abandoned_conversions(paths::layout_for_data_dir(tmp / "none"));
}

}  // namespace
