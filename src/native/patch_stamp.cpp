#include "native/patch_stamp.hpp"

#include "json/writer.hpp"

namespace native {

std::vector<std::string> active_patches(const settings::Settings& settings,
                                        std::uint32_t update_version) {
  const bool supported = update_version == UPDATE_4_0_1 || update_version == UPDATE_3_0_4;
  if (settings.controls.split60 && supported) return {std::string(SPLIT60_PATCH)};
  return {};
}

std::string patch_stamp(const std::vector<std::string>& patches) {
  json::Writer out(json::Style::Compact);
  out.begin_object();
  out.key("patches");
  out.begin_array();
  for (const std::string& patch : patches)
    out.string(patch);
  out.end_array();
  out.end_object();
  return out.take();
}

std::string_view expected_update_label(std::uint32_t update_version) {
  if (update_version == UPDATE_4_0_1) return "4.0.1";
  if (update_version == UPDATE_3_0_4) return "3.0.4";
  return "";
}

}  // namespace native
