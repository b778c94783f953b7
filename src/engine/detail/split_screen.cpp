#include "engine/detail/split_screen.hpp"

#include <sys/stat.h>

#include <string_view>

#include "engine/mods.hpp"
#include "paths/file_ops.hpp"

namespace engine {

namespace {

// The build id of 4.0.1's executable names the patch file.
constexpr std::string_view kPatchFile = "158C0C7399AABD7BF83795C2EF3484C7.ips";

// An IPS patch with one record: 4 bytes at 0xAFEDE8.
constexpr char kPatch[] = {'P',    'A',    'T',    'C',    'H',    '\xAF', '\xED', '\xE8', '\x00',
                           '\x04', '\x0D', '\x00', '\x00', '\x14', 'E',    'O',    'F'};
static_assert(sizeof kPatch == 17);

}  // namespace

std::expected<void, base::IoError> apply_split_screen_patch(const paths::DataLayout& layout,
                                                            bool split60,
                                                            std::uint32_t update_version) {
  const std::filesystem::path mod = enabled_mods_root(layout) / kSplitScreenMod;
  if (split60 && update_version == kSplitScreenUpdate) {
    const std::filesystem::path exefs = mod / "exefs";
    if (auto made = paths::create_dir_all(exefs); !made) return made;
    return paths::write_whole_file(exefs / kPatchFile, std::string_view(kPatch, sizeof kPatch));
  }
  struct stat info;
  if (::stat(mod.c_str(), &info) != 0) return {};
  return paths::remove_tree(mod);
}

}  // namespace engine
