#include "i18n/tr.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "i18n/detail/messages.hpp"
#include "i18n/placeholders.hpp"

namespace {

// Restores English after every test, since the switch is process-wide.
class TrTest : public ::testing::Test {
 protected:
  void TearDown() override { i18n::ITALIAN = false; }
};

std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  size_t pos = 0;
  while ((pos = text.find('{', pos)) != std::string_view::npos) {
    const size_t close = text.find('}', pos);
    if (close == std::string_view::npos) break;
    names.emplace(text.substr(pos, close - pos + 1));
    pos = close + 1;
  }
  return names;
}

TEST(Messages, EveryRowIsUniqueAndTranslatedWithTheSamePlaceholders) {
  std::set<std::string_view> english;
  for (const i18n::Message& row : i18n::kMessages) {
    SCOPED_TRACE(std::string(row.english));
    EXPECT_TRUE(english.insert(row.english).second) << "duplicate English template";
    EXPECT_FALSE(row.italian.empty());
    EXPECT_EQ(placeholders(row.italian), placeholders(row.english));
  }
  // Translated rows really differ from their English text, apart from names kept as they are.
  int same = 0;
  for (const i18n::Message& row : i18n::kMessages)
    same += row.english == row.italian;
  EXPECT_LE(same, 1);
}

TEST_F(TrTest, EnglishWhenSwitchIsOff) {
  EXPECT_EQ(i18n::tr("Cancelled"), "Cancelled");
  EXPECT_EQ(i18n::tr("The engine closed with code {c}"), "The engine closed with code {c}");
}

TEST_F(TrTest, ItalianOnlyForAnExactByteMatch) {
  i18n::ITALIAN = true;
  EXPECT_EQ(i18n::tr("Cancelled"), "Annullato");
  EXPECT_EQ(i18n::tr("The engine closed with code {c}"), "Il motore si è chiuso con codice {c}");
  EXPECT_EQ(i18n::tr("Wait for the preparation to finish"), "Aspetta la fine della preparazione");
  EXPECT_EQ(i18n::tr("Unpacking"), "Estrazione");
  for (const char* unchanged : {"Cancelled.", "cancelled", "CANCELLED", " Cancelled", "", "hello",
                                "cartella sconosciuta: x", "Quorvan launcher avviato"}) {
    EXPECT_EQ(i18n::tr(unchanged), unchanged);
  }
  for (const i18n::Message& row : i18n::kMessages)
    EXPECT_EQ(i18n::tr(row.english), row.italian);
}

TEST_F(TrTest, AnswerRefersToTableOrCallerText) {
  i18n::ITALIAN = true;
  const std::string mine = "not in the catalogue";
  EXPECT_EQ(i18n::tr(mine).data(), mine.data());
  const std::string cancelled = "Cancelled";
  const std::string_view answer = i18n::tr(cancelled);
  EXPECT_NE(answer.data(), cancelled.data());
  EXPECT_EQ(answer, "Annullato");
}

TEST(Fill, SubstitutesInOnePass) {
  using i18n::fill;
  EXPECT_EQ(fill("Copied {files}", {{"files", "3 files"}}), "Copied 3 files");
  EXPECT_EQ(fill("{url}: received {done} bytes instead of {size}",
                 {{"size", "10"}, {"url", "https://h/a"}, {"done", "4"}}),
            "https://h/a: received 4 bytes instead of 10");
  // Every occurrence is filled; a placeholder not supplied stays; unknown values are ignored.
  EXPECT_EQ(fill("{e} and {e}", {{"e", "x"}}), "x and x");
  EXPECT_EQ(fill("Download of {url} failed: {e}", {{"e", "timeout"}, {"zzz", "1"}}),
            "Download of {url} failed: timeout");
  // A filled-in value that looks like a placeholder is never rewritten.
  EXPECT_EQ(fill("{url}: {e}", {{"url", "{e}"}, {"e", "boom"}}), "{e}: boom");
  EXPECT_EQ(fill("Copied {files}", {{"files", "{files}"}}), "Copied {files}");
  // Braces that do not close a name are plain text.
  EXPECT_EQ(fill("{{e}}", {{"e", "x"}}), "{x}");
  EXPECT_EQ(fill("{ {e", {{"e", "x"}}), "{ {e");
  EXPECT_EQ(fill("{}", {{"", "empty"}}), "empty");
  EXPECT_EQ(fill("", {{"e", "x"}}), "");
  EXPECT_EQ(fill("no placeholders", {}), "no placeholders");
}

TEST_F(TrTest, LookupHappensBeforeFilling) {
  i18n::ITALIAN = true;
  EXPECT_EQ(i18n::fill(i18n::tr("Copied {files}"), {{"files", "Cancelled"}}), "Copiati Cancelled");
  EXPECT_EQ(i18n::fill(i18n::tr("The engine closed right away (code {c}). See System > Latest "
                                "engine messages."),
                       {{"c", "1"}}),
            "Il motore si è chiuso subito (codice 1). Controlla Sistema > Ultimi messaggi del "
            "motore.");
}

}  // namespace
