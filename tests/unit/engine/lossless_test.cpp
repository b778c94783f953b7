#include "engine/detail/lossless.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "env_table.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

class PrepareLossless : public ::testing::Test {
 protected:
  std::optional<std::string> prepare(const std::string& frame_gen) {
    settings::Settings s = settings::default_settings();
    s.smoothness.frameGen = frame_gen;
    return engine::prepare_lossless(
        layout_, s,
        testing_support::env_table(
            {{"HOME", (tmp_ / "home").string()}, {"QUORVAN_LOSSLESS_DLL", source().string()}}));
  }
  fs::path source() const { return tmp_ / "Lossless.dll"; }
  fs::path target() const { return layout_.compat_dir / "lossless/Lossless.dll"; }

  TempDir tmp_;
  paths::DataLayout layout_ = paths::layout_for_data_dir(tmp_ / "data");
};

TEST_F(PrepareLossless, CopiesOnlyForLsfgAndOnlyWhenTheSizeDiffers) {
  EXPECT_EQ(prepare("lsfg"),
            "Frame generation requested but Lossless.dll was not found: starting without it");
  write_file(source(), "version one");
  ::chmod(source().c_str(), 0640);
  EXPECT_EQ(prepare("off"), std::nullopt);
  EXPECT_FALSE(fs::exists(target()));

  EXPECT_EQ(prepare("lsfg"), std::nullopt);
  EXPECT_EQ(read_file(target()), "version one");
  struct stat info;
  ASSERT_EQ(::stat(target().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // Same size: left alone; another size: copied again.
  write_file(source(), "version two");
  EXPECT_EQ(prepare("lsfg"), std::nullopt);
  EXPECT_EQ(read_file(target()), "version one");
  write_file(source(), "version three");
  EXPECT_EQ(prepare("lsfg"), std::nullopt);
  EXPECT_EQ(read_file(target()), "version three");
}

TEST_F(PrepareLossless, CopyFailureIsAWarning) {
  write_file(source(), "dll");
  write_file(layout_.compat_dir / "lossless", "a file where the folder belongs");
  EXPECT_EQ(prepare("lsfg"), "Lossless.dll not copied: Not a directory (os error 20)");
}

}  // namespace
