#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whether the recompiled image in the sandbox's module folder still fits the runtime, the game
// update and the patches.
namespace native {

// The names of the files in the module folder.
inline constexpr std::string_view kImageFile = "librecompiled_image.so";
inline constexpr std::string_view kModuleJsonFile = "module.json";
inline constexpr std::string_view kStampFile = "quorvan.json";

// The runtime's version: the text of root/engine/ENGINE_VERSION trimmed of white space at both
// ends; empty when the file cannot be read as UTF-8 text. Any thread.
std::string read_engine_version(const std::filesystem::path& root);

// What the image must have been built for.
struct ImageWanted {
  std::string_view engine_version;  // read_engine_version; empty never matches
  std::string_view update;          // expected_update_label
  std::string_view stamp;           // patch_stamp of the active patches
};

// True exactly when module.json reads and parses as JSON, the image is a regular file (links
// followed), the engine version is not empty and equals module.json's string `engineVersion`,
// module.json's `update` (missing or not a string: empty) equals the wanted update, and the
// stamp file's text (unreadable: {"patches":[]}) equals the wanted stamp. Any thread.
bool image_up_to_date(const std::filesystem::path& module_dir, const ImageWanted& wanted);

}  // namespace native
