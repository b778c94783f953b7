#include "discovery/detail/candidate.hpp"

#include <gtest/gtest.h>

#include "discovery/records_json.hpp"
#include "i18n/tr.hpp"

namespace {

using discovery::Placement;
using nx::package::ContentKind;
using nx::package::PackageInfo;

PackageInfo package(std::optional<std::uint64_t> title_id, ContentKind kind,
                    std::uint32_t version = 0, std::optional<std::string> display = {},
                    bool solid = false) {
  PackageInfo info;
  info.title_id = title_id;
  if (title_id) info.base_title_id = *title_id & ~std::uint64_t{0x1FFF};
  info.kind = kind;
  info.version = version;
  info.display_version = std::move(display);
  if (solid) info.ncz_entries.push_back({"a.ncz", 10, true});
  info.ncz_entries.push_back({"b.ncz", 10, false});
  return info;
}

TEST(Placement, FollowsKindAndTitleIds) {
  struct Case {
    const char* what;
    PackageInfo info;
    Placement expected;
  };
  const Case cases[] = {
      {"the game's base", package(0x0100152000022000, ContentKind::Application), Placement::Base},
      {"the game's update", package(0x0100152000022800, ContentKind::Patch), Placement::Update},
      {"a DLC of the game", package(0x0100152000023001, ContentKind::AddOnContent), Placement::Dlc},
      {"a DLC at the last id sharing the base",
       package(0x0100152000023FFF, ContentKind::AddOnContent), Placement::Dlc},
      {"a DLC of another game", package(0x0100152000024001, ContentKind::AddOnContent),
       Placement::Other},
      {"base id with update kind", package(0x0100152000022000, ContentKind::Patch),
       Placement::Other},
      {"update id with base kind", package(0x0100152000022800, ContentKind::Application),
       Placement::Other},
      {"another game", package(0x01006F8002326000, ContentKind::Application), Placement::Other},
      {"unknown kind with the base id", package(0x0100152000022000, ContentKind::Unknown),
       Placement::Other},
      {"no title id", package(std::nullopt, ContentKind::Unknown), Placement::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(discovery::placement_of(c.info), c.expected) << c.what;
  }
}

TEST(CandidateNote, WarnsForUpdatesOtherThan401ElseMarksSolidPackages) {
  const std::string warning_304 =
      "Version 3.0.4: Quorvan is tuned for 4.0.1 (the Native engine accepts only 3.0.4 and 4.0.1)";
  const std::string warning_other =
      "Version v65536: Quorvan is tuned for 4.0.1 (the Native engine accepts only 3.0.4 and 4.0.1)";
  const std::string solid = "Solid compression: converted to NSP once";
  struct Case {
    const char* what;
    PackageInfo info;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"update 4.0.1", package(0x0100152000022800, ContentKind::Patch, 0x170000, "4.0.1"),
       std::nullopt},
      {"solid update 4.0.1 falls through",
       package(0x0100152000022800, ContentKind::Patch, 0x170000, "4.0.1", true), solid},
      {"update 3.0.4", package(0x0100152000022800, ContentKind::Patch, 0x140000, "3.0.4"),
       warning_304},
      {"solid update 3.0.4 keeps one note",
       package(0x0100152000022800, ContentKind::Patch, 0x140000, "3.0.4", true), warning_304},
      {"another game's update", package(0x01006F8002326800, ContentKind::Patch, 65536),
       warning_other},
      {"solid base", package(0x0100152000022000, ContentKind::Application, 0, "1.0.0", true),
       solid},
      {"plain base", package(0x0100152000022000, ContentKind::Application, 0, "1.0.0"),
       std::nullopt},
      {"a base of another version has no note",
       package(0x0100152000022000, ContentKind::Application, 7), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(discovery::candidate_note(c.info), c.expected) << c.what;
  }
}

TEST(CandidateNote, FollowsTheActiveLanguage) {
  i18n::ITALIAN = true;
  const auto note =
      discovery::candidate_note(package(0x0100152000022800, ContentKind::Patch, 0x140000, "3.0.4"));
  std::string italian(i18n::tr(
      "Version {version}: Quorvan is tuned for 4.0.1 (the Native engine accepts only 3.0.4 and "
      "4.0.1)"));
  i18n::ITALIAN = false;
  ASSERT_TRUE(note.has_value());
  EXPECT_TRUE(italian.starts_with("Versione {version}")) << italian;
  EXPECT_EQ(*note, italian.replace(0, std::string("Versione {version}").size(), "Versione 3.0.4"));
}

TEST(RecordsJson, WritesCompactObjectsInFieldOrder) {
  discovery::GameFileCandidate c;
  c.path = "/g/\"q\"\\b.nsp";
  c.fileName = "\"q\"\\b.nsp";
  c.container = "nsz";
  c.titleId = "0100152000022800";
  c.kind = "update";
  c.version = 4294967295u;
  c.displayVersion = "4.0.1";
  c.solid = true;
  c.size = 18446744073709551615u;
  discovery::GameFolderScan scan;
  scan.folder = "/g";
  scan.update = c;
  scan.problems = {"x: \xc3\xa9"};
  EXPECT_EQ(
      discovery::to_json(scan),
      R"({"folder":"/g","base":null,"update":{"path":"/g/\"q\"\\b.nsp","fileName":"\"q\"\\b.nsp",)"
      R"("container":"nsz","titleId":"0100152000022800","kind":"update","version":4294967295,)"
      R"("displayVersion":"4.0.1","solid":true,"size":18446744073709551615,"note":null},)"
      R"("dlc":[],"others":[],"problems":["x: )"
      "\xc3\xa9"
      R"("]})");

  discovery::KeysReport keys;
  keys.path = "/k/prod.keys";
  keys.count = 3;
  keys.maxMasterKeyRevision = 0;
  keys.missingRequired = {"header_key"};
  EXPECT_EQ(discovery::to_json(keys),
            R"({"path":"/k/prod.keys","ok":false,"count":3,"hasHeaderKey":false,)"
            R"("maxMasterKeyRevision":0,"missingRequired":["header_key"],"titleKeysPath":null,)"
            R"("titleKeysCount":null})");

  discovery::FirmwareReport fw{"/f.zip", true, 2, "17.0.1", true};
  EXPECT_EQ(discovery::to_json(fw),
            R"({"path":"/f.zip","ok":true,"ncaCount":2,"versionHint":"17.0.1","isZip":true})");

  discovery::CandidatePaths paths{{"/g"}, {}, {"/f"}};
  EXPECT_EQ(discovery::to_json(paths), R"({"gameFolders":["/g"],"keys":[],"firmware":["/f"]})");
}

}  // namespace
