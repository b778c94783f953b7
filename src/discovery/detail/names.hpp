#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Small text rules shared by the discovery code: how paths become text, how names are
// lower-cased for matching and how an extension is judged. Any thread.
namespace discovery {

// The path as text, byte sequences that are not valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The name lower-cased for matching against ASCII needles. Besides A to Z, only the Kelvin sign
// (U+212A) lower-cases to an ASCII letter ("k"); every other character either stays as it is or
// lower-cases to something that cannot complete an ASCII needle, so it is kept.
std::string fold_for_match(std::string_view text);

// True when the file name's extension (the text after its last ".", provided that "." is not
// the first character) equals `ext` ignoring ASCII letter case. `ext` is lower-case ASCII.
bool has_extension(std::string_view file_name, std::string_view ext);

// The path's last component as raw bytes, trailing separators ignored ("/a/fw.zip/" gives
// "fw.zip"); empty when the path has none.
std::string last_component(const std::filesystem::path& path);

// True when the text holds a NUL byte; such a text can never name a file and must not reach a
// system call, which would silently cut it at the NUL.
bool has_nul(std::string_view text);

}  // namespace discovery
