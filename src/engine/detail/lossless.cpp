#include "engine/detail/lossless.hpp"

#include <sys/stat.h>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "machine/lossless.hpp"
#include "paths/file_ops.hpp"

namespace engine {

std::optional<std::string> prepare_lossless(const paths::DataLayout& layout,
                                            const settings::Settings& s,
                                            const sysenv::Lookup& env) {
  if (s.smoothness.frameGen != "lsfg") return std::nullopt;
  const auto source = machine::find_lossless_dll(env);
  if (!source) {
    return std::string(
        i18n::tr("Frame generation requested but Lossless.dll was not found: starting without it"));
  }
  const std::filesystem::path target = layout.compat_dir / "lossless" / "Lossless.dll";
  struct stat from;
  struct stat to;
  if (::stat(target.c_str(), &to) == 0 && ::stat(source->c_str(), &from) == 0 &&
      from.st_size == to.st_size) {
    return std::nullopt;
  }
  (void)paths::create_dir_all(target.parent_path());
  if (auto copied = paths::copy_file_with_mode(*source, target); !copied) {
    // The copy's failure names the file it could not write, which the message names already.
    std::string why = copied.error().text();
    constexpr std::string_view kNamed = "Lossless.dll: ";
    if (why.starts_with(kNamed)) why.erase(0, kNamed.size());
    return i18n::fill(i18n::tr("Lossless.dll not copied: {e}"), {{"e", why}});
  }
  return std::nullopt;
}

}  // namespace engine
