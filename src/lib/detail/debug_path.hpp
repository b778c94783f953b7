#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lib {

// The debug rendering of a path's bytes, as the start-up locations line writes it:
// base::text::quote_debug with QuoteStyle::Unprintable (in double quotes; a double quote, a
// backslash, a tab, a carriage return, a line feed and NUL as \" \\ \t \r \n \0; other control and
// unprintable characters as \u{hex}; bytes that are not UTF-8 as \xHH). Any thread.
std::string debug_rendering(const std::filesystem::path& path);

// "Some(<debug rendering>)" for a path, "None" for none. Any thread.
std::string debug_rendering(const std::optional<std::filesystem::path>& path);

}  // namespace lib
