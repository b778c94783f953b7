#include "i18n/tr.hpp"

#include <string>

#include "i18n/detail/messages.hpp"

namespace i18n {

std::atomic<bool> ITALIAN{false};

std::string_view tr(std::string_view english) {
  if (!ITALIAN.load(std::memory_order_relaxed)) return english;
  // A plain walk that compares the length before the bytes; nothing is allocated, and the answer
  // refers either to the table or to the caller's text.
  for (const Message& row : kMessages) {
    if (row.english.size() == english.size() &&
        std::char_traits<char>::compare(row.english.data(), english.data(), english.size()) == 0) {
      return row.italian;
    }
  }
  return english;
}

}  // namespace i18n
