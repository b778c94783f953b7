#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nx/firmware.hpp"

namespace {

using nx::firmware::KeySet;
using nx::firmware::summarize_keys;

const std::vector<std::string> kAllRequired = {"header_key",
                                               "aes_kek_generation_source",
                                               "aes_key_generation_source",
                                               "key_area_key_application_00",
                                               "master_key_00",
                                               "titlekek_00"};

KeySet with_names(const std::vector<std::string>& names) {
  KeySet keys;
  for (const auto& n : names)
    keys[n] = {0x01, 0x02};
  return keys;
}

TEST(SummarizeKeys, EmptySetMissesEveryRequiredNameInOrder) {
  auto summary = summarize_keys({});
  EXPECT_EQ(summary.key_count, 0u);
  EXPECT_FALSE(summary.has_header_key);
  EXPECT_EQ(summary.max_key_generation, 0u);
  EXPECT_EQ(summary.missing_required, kAllRequired);
  EXPECT_EQ(nx::firmware::missing_required_keys({}), kAllRequired);
}

TEST(SummarizeKeys, CountsNamesAndListsMissingOnesInTableOrder) {
  auto summary =
      summarize_keys(with_names({"titlekek_00", "Header_Key", "aes_kek_generation_source", "x"}));
  EXPECT_EQ(summary.key_count, 4u);
  EXPECT_FALSE(summary.has_header_key);  // names are case-sensitive
  EXPECT_EQ(summary.missing_required,
            (std::vector<std::string>{"header_key", "aes_key_generation_source",
                                      "key_area_key_application_00", "master_key_00"}));
  auto complete = summarize_keys(with_names(kAllRequired));
  EXPECT_TRUE(complete.has_header_key);
  EXPECT_TRUE(complete.missing_required.empty());
}

TEST(SummarizeKeys, TakesTheHighestReadableGeneration) {
  struct Case {
    std::vector<std::string> names;
    std::uint32_t generation;
  };
  const Case cases[] = {
      {{"master_key_0a", "master_key_10", "titlekek_0f"}, 16},
      {{"master_key_", "master_key_xyz"}, 0},
      {{"key_area_key_application_1F"}, 31},
      {{"titlekek_ffffffff"}, 4294967295u},
      {{"titlekek_100000000", "master_key_02"}, 2},  // beyond 32 bits carries no generation
      {{"titlekek_0000000000000003"}, 3},
      {{"master_key_source", "Master_key_05", "key_area_key_ocean_09"}, 0},
      {{"master_key_-1", "master_key_+1", "master_key_ 1"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summarize_keys(with_names(c.names)).max_key_generation, c.generation) << c.names[0];
  }
}

}  // namespace
