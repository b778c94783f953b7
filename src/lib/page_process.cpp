#include <string>
#include <string_view>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "lib/lib.hpp"
#include "logs/logs.hpp"

namespace lib {

void log_page_ended(std::string_view reason, bool reloading) {
  std::string line = "page: the web process ";
  line += reason;
  line += reloading ? "; loading the page again" : "; it ended too often, the page is given up";
  logs::log_line(line);
}

std::string page_lost_heading() {
  return std::string(i18n::tr("Quorvan's page stopped working"));
}

std::string page_lost_text() {
  const std::string path = logs::current_log_path().value_or("launcher.log").string();
  return i18n::fill(i18n::tr("Quorvan's page stopped working several times within a minute, so "
                             "Quorvan closes with this message. Its log is at {path}"),
                    {{"path", path}});
}

}  // namespace lib
