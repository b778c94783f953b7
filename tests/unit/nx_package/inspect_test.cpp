#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixtures.hpp"
#include "nx/package.hpp"

namespace {

using nx::package::ContentKind;

constexpr std::uint64_t kGame = 0x0100152000022000;
constexpr std::uint64_t kUpdate = 0x0100152000022800;

struct Expected {
  const char* file;
  std::optional<std::uint64_t> title_id;
  ContentKind kind;
  std::optional<std::string> type;
  std::uint32_t version;
  std::optional<std::string> display_version;
  bool has_ticket;
};

std::string describe(const std::optional<std::uint64_t>& id) {
  return id ? std::to_string(*id) : "none";
}

TEST(Inspect, ReportsTitleKindAndVersionOfGeneratedPackages) {
  const auto A = ContentKind::Application, P = ContentKind::Patch, U = ContentKind::Unknown;
  const Expected cases[] = {
      {"ticket-only-update.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      {"ticket-10000.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      {"ticket-10001.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      {"ticket-10002.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      {"ticket-10003.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      {"ticket-10004.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      {"ticket-10005.nsp", kUpdate, P, "Patch", 0, "1.0.0", true},
      // One byte short of the rights id's end: no title id, and no error.
      {"ticket-10000-short.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-10001-short.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-10002-short.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-10003-short.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-10004-short.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-10005-short.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-10004-rights-0200.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-unknown-type.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-3-bytes.nsp", std::nullopt, U, std::nullopt, 0, std::nullopt, true},
      {"ticket-upper-case.nsp", kGame, A, "Application", 0, "1.0.0", true},
      {"cnmt-version-0.nsp", kGame, A, "Application", 0, "1.0.0", false},
      {"cnmt-version-1376256.nsp", kGame, A, "Application", 1376256, std::nullopt, false},
      {"cnmt-version-spaces.nsp", kGame, A, "Application", 42, std::nullopt, false},
      {"cnmt-version-empty.nsp", kGame, A, "Application", 0, "1.0.0", false},
      {"cnmt-no-version.nsp", kGame, A, "Application", 0, "1.0.0", false},
      {"cnmt-update-304.nsp", kUpdate, P, "Patch", 0x140000, "3.0.4", false},
      {"cnmt-update-401.nsp", kUpdate, P, "Patch", 0x170000, "4.0.1", false},
      {"cnmt-content-no-id-type.nsp", kGame, A, "Application", 0, "1.0.0", false},
      {"cnmt-4mib.nsp", kGame, A, "Application", 0, "1.0.0", false},
      {"dlc.nsp", 0x0100152000023001, ContentKind::AddOnContent, "AddOnContent", 65536,
       std::nullopt, true},
      {"other-game.nsp", 0x01006F8002326000, A, "Application", 0, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = (generated("packages") / c.file).string();
    auto info = nx::package::inspect(path);
    ASSERT_TRUE(info.has_value()) << info.error().text();
    EXPECT_EQ(info->path, path);
    EXPECT_EQ(describe(info->title_id), describe(c.title_id));
    if (c.title_id) {
      EXPECT_EQ(describe(info->base_title_id), describe(*c.title_id & ~std::uint64_t{0x1FFF}));
    } else {
      EXPECT_FALSE(info->base_title_id.has_value());
    }
    EXPECT_EQ(info->kind, c.kind);
    EXPECT_EQ(info->type, c.type);
    EXPECT_EQ(info->version, c.version);
    EXPECT_EQ(info->display_version, c.display_version);
    EXPECT_EQ(info->has_ticket, c.has_ticket);
    EXPECT_FALSE(info->is_nsz);
    EXPECT_TRUE(info->ncz_entries.empty());
  }
}

TEST(Inspect, FailsWithTheReadersText) {
  struct Case {
    std::string path;
    std::string text;
  };
  const auto dir = generated("packages");
  const Case cases[] = {
      {(dir / "cnmt-version-minus-1.nsp").string(), "invalid decimal u32 '-1'"},
      {(dir / "cnmt-id-0X.nsp").string(), "invalid hex u64 '0X0100152000022000'"},
      {(dir / "cnmt-4mib-plus-1.nsp").string(),
       "cnmt.xml entry is implausibly large (4194305 bytes)"},
      {(dir / "cnmt-bad-size.nsp").string(), "cnmt xml parse error: invalid Content/Size '1x'"},
      {(dir / "cnmt-wrong-root.nsp").string(),
       "cnmt xml parse error: unexpected root element <Meta>, expected <ContentMeta>"},
      {(dir / "cnmt-doctype.nsp").string(),
       "cnmt xml parse error: a document type declaration is not allowed"},
      {(dir / "not-a-package.nsp").string(), "not a PFS0 container (bad magic)"},
      {(dir / "missing.nsp").string(), "i/o error: No such file or directory (os error 2)"},
      {dir.string(), "i/o error: Is a directory (os error 21)"},
      {(dir / "cnmt-version-0.nsp" / "x.nsp").string(), "i/o error: Not a directory (os error 20)"},
      {dir.string() + std::string("/a\0b.nsp", 8),
       "i/o error: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    auto info = nx::package::inspect(c.path);
    ASSERT_FALSE(info.has_value()) << c.path;
    EXPECT_EQ(info.error().text(), c.text) << c.path;
  }
}

TEST(Inspect, ListsNczEntriesAndKeepsGoingPastADamagedHeader) {
  auto info = nx::package::inspect((generated("packages") / "damaged-ncz.NSZ").string());
  ASSERT_TRUE(info.has_value()) << info.error().text();
  EXPECT_TRUE(info->is_nsz);
  ASSERT_EQ(info->ncz_entries.size(), 4u);
  const char* names[] = {
      "00000000000000000000000000000001.ncz", "00000000000000000000000000000002.ncz",
      "00000000000000000000000000000003.NCZ", "00000000000000000000000000000004.ncz"};
  const bool solid[] = {false, true, false, false};  // damaged, solid, block-compressed, too short
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(info->ncz_entries[i].name, names[i]);
    EXPECT_EQ(info->ncz_entries[i].solid, solid[i]) << names[i];
    EXPECT_EQ(info->ncz_entries[i].size, info->entries[i].second);
  }
  ASSERT_EQ(info->entries.size(), 5u);
  EXPECT_EQ(info->entries[4].first, "fedcba9876543210fedcba9876543210.cnmt.xml");
  EXPECT_EQ(info->title_id, kGame);
  EXPECT_EQ(info->display_version, "4.0.1");
}

TEST(Inspect, TellsNszByTheFileNameExtension) {
  const auto src = generated("packages") / "cnmt-version-0.nsp";
  testing_support::TempDir root;
  const std::filesystem::path& dir = root.path();
  struct Case {
    const char* name;
    bool nsz;
  };
  const Case cases[] = {{"a.nsz", true}, {"a.NsZ", true},   {".nsz", false}, {"a.nsz.nsp", false},
                        {"nsz", false},  {"a.xnsz", false}, {"..nsz", true}};
  for (const auto& c : cases) {
    std::filesystem::copy_file(src, dir / c.name);
    auto info = nx::package::inspect((dir / c.name).string());
    ASSERT_TRUE(info.has_value()) << c.name;
    EXPECT_EQ(info->is_nsz, c.nsz) << c.name;
  }
}

}  // namespace
