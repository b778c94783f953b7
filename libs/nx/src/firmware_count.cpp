#include "firmware_count.hpp"

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "plain_name.hpp"

namespace nx::firmware {

void NcaCounter::add(std::string_view name) {
  if (!base::text::ends_with_ascii_ci(name, ".nca")) return;
  ++nca_;
  if (is_meta_nca_name(name)) ++meta_;
}

FirmwareInfo NcaCounter::info(std::string_view dump_path) const {
  FirmwareInfo info;
  auto name = text::last_plain_name(dump_path);
  if (name && base::is_valid_utf8(*name)) info.version_hint = version_hint(*name);
  info.nca_count = nca_;
  info.meta_count = meta_;
  info.looks_valid = nca_ > 0 && meta_ > 0;
  return info;
}

}  // namespace nx::firmware
