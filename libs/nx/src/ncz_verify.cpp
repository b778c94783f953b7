#include "le.hpp"
#include "nx/ncz.hpp"

namespace nx::ncz {

NxError map_zstd_error(std::string_view label, const base::IoError& error) {
  switch (error.kind) {
    case base::IoKind::InvalidData:
    case base::IoKind::UnexpectedEof:
    case base::IoKind::Other:
      return NxError::invalid(std::string(label) + ": zstd decode error: " + error.text());
    default:
      return NxError::io(error);
  }
}

NxResult<void> verify_nca_name(std::span<const std::uint8_t, 32> digest, std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem)
    c = base::text::ascii_lower(c);
  const bool is_id =
      stem.size() == 32 && stem.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!is_id) {
    return std::unexpected(NxError::invalid("cannot verify NCA '" + std::string(name) +
                                            "': name id '" + stem +
                                            "' is not a 32-char hex content id"));
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string got(32, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    got[2 * i] = kDigits[digest[i] >> 4];
    got[2 * i + 1] = kDigits[digest[i] & 15];
  }
  if (got != stem) return std::unexpected(NxError::hash_mismatch(std::string(name), stem, got));
  return {};
}

}  // namespace nx::ncz
