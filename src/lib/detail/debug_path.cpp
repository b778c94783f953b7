#include "lib/detail/debug_path.hpp"

#include "base/quote.hpp"

namespace lib {

std::string debug_rendering(const std::filesystem::path& path) {
  return base::text::quote_debug(path.native(), base::text::QuoteStyle::Unprintable);
}

std::string debug_rendering(const std::optional<std::filesystem::path>& path) {
  if (!path) return "None";
  return "Some(" + debug_rendering(*path) + ")";
}

}  // namespace lib
