#pragma once

#include <atomic>
#include <string_view>

// The language switch and the lookup that every message the launcher words itself passes through.
namespace i18n {

// True while Italian is the active language; false at process start. Written on the main thread
// only (start-up and a successful save of the settings), read without a lock by any thread.
extern std::atomic<bool> ITALIAN;

// The Italian template of the catalogue row whose English text equals `english` byte for byte,
// when Italian is active and such a row exists; else `english` itself. Allocates nothing; the
// answer refers to the catalogue or to the caller's text. Any thread.
std::string_view tr(std::string_view english);

}  // namespace i18n
