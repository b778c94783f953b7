#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings.hpp"

// lumenforge_overlay.ini: the graphics settings handed to the Native runtime, an ordered list of
// key=value lines in which the launcher owns eleven keys and keeps every other pair.
namespace native {

using IniPair = std::pair<std::string, std::string>;

// Every line of `text` that holds "=" as (key, value), each trimmed of white space, in file
// order; lines are cut at line feeds (a carriage return before one dropped). Lines without "="
// (blank lines, comments) give nothing. Any thread.
std::vector<IniPair> parse_ini_pairs(std::string_view text);

// Replaces the value of the first pair whose key is exactly `key`, or appends the pair. Any
// thread.
void upsert_pair(std::vector<IniPair>& pairs, std::string_view key, std::string_view value);

// The launcher's eleven overlay keys with their values for `s`, in the order they are written:
// upscaler, quality, jitter, sharpness, framegen, present, hdr, hdr_paper, hdr_peak,
// speed_percent, fps. Any thread.
std::vector<IniPair> overlay_values(const settings::Settings& s);

}  // namespace native
