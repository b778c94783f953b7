#include <gtest/gtest.h>

#include "i18n/tr.hpp"
#include "lib_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class PageProcess : public lib_test::LibTest {};

// The launcher's side of a page whose web process ended: each end is a line of the launcher log
// with WebKit's reason and what the window does about it, and the text of the dialog that gives
// the page up names that log; text and heading are in the language start-up chose (Italian here,
// from the locale) and in the one a later settings save switches to.
TEST_F(PageProcess, EachEndIsLoggedAndTheDialogNamesTheLogInTheSessionsLanguage) {
  env["LANG"] = "it_IT.UTF-8";
  start();
  const fs::path log = data / "logs" / "launcher.log";
  lib::log_page_ended("crashed", true);
  lib::log_page_ended("exceeded its memory limit", false);
  const std::string lines = lib_test::read_file(log);
  EXPECT_NE(lines.find("] page: the web process crashed; loading the page again\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("] page: the web process exceeded its memory limit; it ended too often, "
                       "the page is given up\n"),
            std::string::npos)
      << lines;

  EXPECT_EQ(lib::page_lost_heading(), "La pagina di Quorvan ha smesso di funzionare");
  EXPECT_EQ(
      lib::page_lost_text(),
      "La pagina di Quorvan ha smesso di funzionare più volte in un minuto, quindi Quorvan si "
      "chiude con questo messaggio. Il suo log è in " +
          log.string());
  i18n::ITALIAN.store(false);
  EXPECT_EQ(lib::page_lost_heading(), "Quorvan's page stopped working");
  EXPECT_EQ(lib::page_lost_text(),
            "Quorvan's page stopped working several times within a minute, so Quorvan closes with "
            "this message. Its log is at " +
                log.string());
}

}  // namespace
