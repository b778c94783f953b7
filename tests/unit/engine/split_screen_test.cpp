#include "engine/detail/split_screen.hpp"

#include <gtest/gtest.h>

#include "paths/data_layout.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::uint32_t k304 = 0x140000;
constexpr std::uint32_t k401 = 0x170000;

class SplitScreen : public ::testing::Test {
 protected:
  fs::path mod() const {
    return layout_.compat_dir / "load/0100152000022000/Quorvan 60fps split-screen";
  }
  fs::path patch() const { return mod() / "exefs/158C0C7399AABD7BF83795C2EF3484C7.ips"; }

  TempDir tmp_;
  paths::DataLayout layout_ = paths::layout_for_data_dir(tmp_ / "data");
};

TEST_F(SplitScreen, Update401GetsThePatchEveryTime) {
  const std::string expected(
      "PATCH\xAF\xED\xE8\x00\x04\x0D\x00\x00\x14"
      "EOF",
      17);
  ASSERT_TRUE(engine::apply_split_screen_patch(layout_, true, k401));
  EXPECT_EQ(read_file(patch()), expected);
  write_file(patch(), "tampered");
  ASSERT_TRUE(engine::apply_split_screen_patch(layout_, true, k401));
  EXPECT_EQ(read_file(patch()), expected);
}

TEST_F(SplitScreen, OtherwiseTheModIsRemovedWithoutFollowingLinks) {
  write_file(tmp_ / "keep/precious", "user data");
  for (const auto& [split60, version] : {std::pair{true, k304}, std::pair{false, k401}}) {
    ASSERT_TRUE(engine::apply_split_screen_patch(layout_, true, k401));
    fs::create_directory_symlink(tmp_ / "keep", mod() / "exefs/link");
    ASSERT_TRUE(engine::apply_split_screen_patch(layout_, split60, version));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mod())));
    EXPECT_EQ(read_file(tmp_ / "keep/precious"), "user data");
  }
  // The mod folder itself a link to a folder: the link goes, the folder stays.
  fs::create_directory_symlink(tmp_ / "keep", mod());
  ASSERT_TRUE(engine::apply_split_screen_patch(layout_, false, k401));
  EXPECT_FALSE(fs::exists(fs::symlink_status(mod())));
  EXPECT_EQ(read_file(tmp_ / "keep/precious"), "user data");
  // Nothing there: nothing to do.
  EXPECT_TRUE(engine::apply_split_screen_patch(layout_, false, k304));
}

TEST_F(SplitScreen, WriteErrorsAreReturned) {
  write_file(mod(), "a file where the folder belongs");
  auto result = engine::apply_split_screen_patch(layout_, true, k401);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Not a directory (os error 20)");
}

}  // namespace
