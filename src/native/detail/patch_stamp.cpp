#include "native/detail/patch_stamp.hpp"

#include "json/record.hpp"

namespace native {

namespace {

struct PatchStamp {
  std::vector<std::string> patches;
};

constexpr auto json_record(json::Tag<PatchStamp>) {
  return json::record<PatchStamp>("PatchStamp", json::Missing::Fail,
                                  json::Field{"patches", &PatchStamp::patches});
}

}  // namespace

std::vector<std::string> active_patches(const settings::Settings& settings,
                                        std::uint32_t update_version) {
  const bool supported = update_version == kUpdate4_0_1 || update_version == kUpdate3_0_4;
  if (settings.controls.split60 && supported) return {std::string(kSplit60Patch)};
  return {};
}

std::string patch_stamp(const std::vector<std::string>& patches) {
  return json::to_json(PatchStamp{patches}, json::Style::Compact);
}

std::string_view expected_update_label(std::uint32_t update_version) {
  if (update_version == kUpdate4_0_1) return "4.0.1";
  if (update_version == kUpdate3_0_4) return "3.0.4";
  return "";
}

}  // namespace native
