#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "paths/data_layout.hpp"
#include "process/process.hpp"
#include "settings/settings.hpp"

// Ryujinx Corvalis, the online engine: its portable data folder, its command line and the account
// the user signs in with.
namespace corvalis {

// The engine's executable inside its install folder.
inline constexpr std::string_view kExecutable = "Ryujinx";

// data_dir/online: the portable data folder the engine is pointed at with "-r". Any thread.
std::filesystem::path data_folder(const paths::DataLayout& layout);

// The engine's name of the region `system.region`: "usa" USA, "jpn" Japan, anything else Europe
// (whole, case-sensitive values). Any thread.
std::string_view region_name(std::string_view region);

// The engine's name of the language `system.language`: "" and "auto" stand for the message
// language (it or en); ja, fr, de, es and it have their own names; any other value is English,
// American for the region "usa" and British otherwise. Any thread.
std::string_view language_name(std::string_view language, std::string_view region, bool italian);

// The engine's command, not started: install_dir/Ryujinx in install_dir, the launcher's own
// environment, "-r" and the data folder, and with a game "[--fullscreen] --docked-mode
// --system-language L --system-region R <game>". The standard streams and kill-on-drop are the
// caller's to set. Reads the message language. Any thread.
process::SpawnSpec build_command(const std::filesystem::path& install_dir,
                                 const paths::DataLayout& layout, const settings::Settings& s,
                                 const std::optional<std::string>& game);

// True when data_folder/corvalis_account.txt, else data_folder/system/corvalis/
// corvalis_account.txt, is there (links followed) and not empty. Never fails. Any thread.
bool has_account(const paths::DataLayout& layout);

}  // namespace corvalis
