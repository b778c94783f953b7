#include "corvalis/command.hpp"

#include <sys/stat.h>

#include "i18n/tr.hpp"

namespace corvalis {

std::filesystem::path data_folder(const paths::DataLayout& layout) {
  return layout.data_dir / "online";
}

std::string_view region_name(std::string_view region) {
  if (region == "usa") return "USA";
  if (region == "jpn") return "Japan";
  return "Europe";
}

std::string_view language_name(std::string_view language, std::string_view region, bool italian) {
  if (language.empty() || language == "auto") language = italian ? "it" : "en";
  if (language == "ja") return "Japanese";
  if (language == "fr") return "French";
  if (language == "de") return "German";
  if (language == "es") return "Spanish";
  if (language == "it") return "Italian";
  return region == "usa" ? "AmericanEnglish" : "BritishEnglish";
}

process::SpawnSpec build_command(const std::filesystem::path& install_dir,
                                 const paths::DataLayout& layout, const settings::Settings& s,
                                 const std::optional<std::string>& game) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = install_dir / kExecutable;
  spawn_spec.cwd = install_dir;
  spawn_spec.args = {"-r", data_folder(layout).string()};
  if (game) {
    if (s.display.fullscreen) spawn_spec.args.emplace_back("--fullscreen");
    spawn_spec.args.emplace_back("--docked-mode");
    spawn_spec.args.emplace_back("--system-language");
    spawn_spec.args.emplace_back(language_name(s.system.language, s.system.region, i18n::ITALIAN));
    spawn_spec.args.emplace_back("--system-region");
    spawn_spec.args.emplace_back(region_name(s.system.region));
    spawn_spec.args.push_back(*game);
  }
  return spawn_spec;
}

bool has_account(const paths::DataLayout& layout) {
  const std::filesystem::path d = data_folder(layout);
  for (const auto& file :
       {d / "corvalis_account.txt", d / "system" / "corvalis" / "corvalis_account.txt"}) {
    struct stat info;
    if (::stat(file.c_str(), &info) == 0 && info.st_size != 0) return true;
  }
  return false;
}

}  // namespace corvalis
