#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The message catalogue: every message the launcher words itself is an English template with an
// Italian counterpart (see i18n/tr.hpp for the lookup).
namespace i18n {

// One row of the catalogue: an English template and its Italian counterpart, with the same
// placeholders ("{e}", "{path}", ...).
struct Message {
  std::string_view english;
  std::string_view italian;
};

inline constexpr std::size_t kMessageCount = 101;

// The fixed catalogue; immutable and shared by every thread.
extern const std::array<Message, kMessageCount> kMessages;

}  // namespace i18n
