#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "nx/package.hpp"

namespace {

using nx::package::parse_cnmt_xml;

std::string doc(const std::string& body) {
  return "<ContentMeta>" + body + "</ContentMeta>";
}

TEST(ParseCnmtXml, ReadsEveryField) {
  auto info = parse_cnmt_xml(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ContentMeta>\n"
      "  <Type> Patch </Type><Id>0x0100152000022800</Id><Version>1507328</Version>\n"
      "  <RequiredSystemVersion>+5</RequiredSystemVersion>\n"
      "  <RequiredDownloadSystemVersion> 6 </RequiredDownloadSystemVersion>\n"
      "  <Unknown>ignored</Unknown>\n"
      "  <Content><Type>Program</Type><Id> ABCDEF00 </Id><Size>18446744073709551615</Size>\n"
      "    <Hash>DEADbeef</Hash><KeyGeneration>16</KeyGeneration></Content>\n"
      "</ContentMeta>\n");
  ASSERT_TRUE(info.has_value()) << info.error().text();
  EXPECT_EQ(info->type, "Patch");
  EXPECT_EQ(info->id, 0x0100152000022800u);
  EXPECT_EQ(info->version, 1507328u);
  EXPECT_EQ(info->required_system_version, 5u);
  EXPECT_EQ(info->required_download_system_version, 6u);
  ASSERT_EQ(info->contents.size(), 1u);
  const auto& c = info->contents[0];
  EXPECT_EQ(c.type, "Program");
  EXPECT_EQ(c.id, "abcdef00");
  EXPECT_EQ(c.size, UINT64_MAX);
  EXPECT_EQ(c.hash, "deadbeef");
  EXPECT_EQ(c.key_generation, 16u);
}

TEST(ParseCnmtXml, ValuesComeOnlyFromALeadingTextChild) {
  struct Case {
    std::string body;
    std::optional<std::uint32_t> version;
  };
  const Case cases[] = {
      {"<Version> 42 </Version>", 42},
      {"<Version></Version>", std::nullopt},
      {"<Version/>", std::nullopt},
      {"<Version>   </Version>", std::nullopt},
      {"<Version><!-- c -->5</Version>", std::nullopt},  // the first child is a comment
      {"<Version><?pi x?>5</Version>", std::nullopt},
      {"<Version><![CDATA[7]]></Version>", 7},
      {"<Version>1<![CDATA[2]]>3</Version>", 123},  // one run of character data
      {"<Version>&#x33;</Version>", 3},
      {"<Version>1</Version><Version>2</Version>", 2},  // the last one wins
      {"<Version>1</Version><Version/>", std::nullopt},
      {"<version>9</version>", std::nullopt},                 // names are case-sensitive
      {"<Other><Version>9</Version></Other>", std::nullopt},  // only the root's children
  };
  for (const auto& c : cases) {
    auto info = parse_cnmt_xml(doc(c.body));
    ASSERT_TRUE(info.has_value()) << c.body << ": " << info.error().text();
    EXPECT_EQ(info->version, c.version) << c.body;
  }
}

TEST(ParseCnmtXml, TypeAndIdForms) {
  auto blank_type = parse_cnmt_xml(doc("<Type>  </Type>"));
  ASSERT_TRUE(blank_type.has_value());
  EXPECT_EQ(blank_type->type, "");  // an all-blank Type is the empty text, not absent
  auto no_type = parse_cnmt_xml(doc("<Type/>"));
  ASSERT_TRUE(no_type.has_value());
  EXPECT_EQ(no_type->type, std::nullopt);

  struct Case {
    std::string id;
    std::optional<std::uint64_t> value;
    std::string error;
  };
  const Case cases[] = {
      {"0x0100152000022000", 0x0100152000022000u, ""},
      {" 0100152000022000 ", 0x0100152000022000u, ""},
      {"+0Xa", std::nullopt, "invalid hex u64 '+0Xa'"},
      {"0X0100152000022000", std::nullopt, "invalid hex u64 '0X0100152000022000'"},
      {"0x", std::nullopt, "invalid hex u64 ''"},
      {"0x-1", std::nullopt, "invalid hex u64 '-1'"},
      {"0x10000000000000000", std::nullopt, "invalid hex u64 '10000000000000000'"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto info = parse_cnmt_xml(doc("<Id>" + c.id + "</Id>"));
    if (c.error.empty()) {
      ASSERT_TRUE(info.has_value()) << c.id << ": " << info.error().text();
      EXPECT_EQ(info->id, c.value) << c.id;
    } else {
      ASSERT_FALSE(info.has_value()) << c.id;
      EXPECT_TRUE(info.error().is<nx::NxError::Invalid>()) << c.id;
      EXPECT_EQ(info.error().text(), c.error);
    }
  }
}

TEST(ParseCnmtXml, ContentsKeepOnlyEntriesWithIdOrType) {
  auto info =
      parse_cnmt_xml(doc("<Content><Size>1</Size></Content>"
                         "<Content><Type>Meta</Type><Size> </Size><Hash>  </Hash></Content>"
                         "<Content><Id>AA</Id><Type/></Content>"
                         "<Content><Type> </Type><Id/></Content>"));
  ASSERT_TRUE(info.has_value()) << info.error().text();
  ASSERT_EQ(info->contents.size(), 2u);
  EXPECT_EQ(info->contents[0].type, "Meta");
  EXPECT_EQ(info->contents[0].id, "");
  EXPECT_EQ(info->contents[0].size, std::nullopt);
  EXPECT_EQ(info->contents[0].hash, std::nullopt);
  EXPECT_EQ(info->contents[1].id, "aa");
  EXPECT_EQ(info->contents[1].type, "");
}

TEST(ParseCnmtXml, RefusesBadNumbersWithTheirOwnErrorKinds) {
  struct Case {
    std::string body;
    bool cnmt_kind;
    std::string text;
  };
  const Case cases[] = {
      {"<Version>-1</Version>", false, "invalid decimal u32 '-1'"},
      {"<Version> 4294967296 </Version>", false, "invalid decimal u32 ' 4294967296 '"},
      {"<RequiredSystemVersion>+</RequiredSystemVersion>", false, "invalid decimal u32 '+'"},
      {"<Content><Size> 1x </Size></Content>", true,
       "cnmt xml parse error: invalid Content/Size '1x'"},
      {"<Content><Size>18446744073709551616</Size></Content>", true,
       "cnmt xml parse error: invalid Content/Size '18446744073709551616'"},
      {"<Content><KeyGeneration>x</KeyGeneration></Content>", false, "invalid decimal u32 'x'"},
      // The first bad number ends the parse even when a later element would replace it.
      {"<Version>x</Version><Version>1</Version>", false, "invalid decimal u32 'x'"},
  };
  for (const auto& c : cases) {
    auto info = parse_cnmt_xml(doc(c.body));
    ASSERT_FALSE(info.has_value()) << c.body;
    EXPECT_EQ(info.error().is<nx::NxError::CnmtXml>(), c.cnmt_kind) << c.body;
    EXPECT_EQ(info.error().text(), c.text);
  }
}

TEST(ParseCnmtXml, RefusesDocumentsOfTheWrongShape) {
  const std::string cases[] = {
      "",
      "   ",
      "<!-- only a comment -->",
      "<!DOCTYPE ContentMeta>" + doc(""),
      "<!DOCTYPE ContentMeta [<!ENTITY v \"1\">]>" + doc("<Version>&v;</Version>"),
      doc("") + doc(""),
      doc("") + "trailing text",
      "text first" + doc(""),
      doc("") + "<![CDATA[x]]>",
      doc("<Version>1</Version>") + std::string("\0<Extra/>", 9),
      "<ContentMeta><Version>1</Version>",
      "<ContentMeta></contentmeta>",
      doc("") + "<?xml version=\"1.0\"?>",
      "<?xml version=\"1.0\"?><?xml version=\"1.0\"?>" + doc(""),
      " <?xml version=\"1.0\"?>" + doc(""),
  };
  for (const auto& xml : cases) {
    auto info = parse_cnmt_xml(xml);
    ASSERT_FALSE(info.has_value()) << xml;
    EXPECT_TRUE(info.error().is<nx::NxError::CnmtXml>()) << xml;
    EXPECT_TRUE(info.error().text().starts_with("cnmt xml parse error: ")) << info.error().text();
  }
  // Comments, processing instructions and white space may surround the root.
  auto ok = parse_cnmt_xml("<?xml version=\"1.0\"?><!-- a --><?pi?>\n" +
                           doc("<Version>3</Version>") + "\n<!-- b --><?pi?>\n");
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  EXPECT_EQ(ok->version, 3u);
  auto with_bom =
      parse_cnmt_xml("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + doc(""));
  EXPECT_TRUE(with_bom.has_value()) << with_bom.error().text();
}

TEST(ParseCnmtXml, NamesAWrongRoot) {
  auto info = parse_cnmt_xml("<Meta><Id>0x1</Id></Meta>");
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error().text(),
            "cnmt xml parse error: unexpected root element <Meta>, expected <ContentMeta>");
}

}  // namespace
