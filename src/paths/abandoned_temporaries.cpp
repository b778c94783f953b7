#include "paths/abandoned_temporaries.hpp"

#include <string_view>

#include "base/temp_sweep.hpp"
#include "logs/logs.hpp"

namespace paths {

namespace {

struct SweptFolder {
  std::string_view relative;  // below the data folder
  base::SweepKinds kinds;
};

constexpr base::SweepKinds kPlain{.lock_files = true};
constexpr base::SweepKinds kConversions{.lock_files = true, .conversion_parts = true};

// Each folder a writer of the launcher makes its temporaries in (the output's own folder), with
// the writer. The sweep reaches each as its writer does, through a link the user put in its place.
// A new writer into another folder adds its row here. One more writer is not here: the online
// engine's firmware copy, which writes into one folder per firmware file; reading all of those at
// every start would cost hundreds of directory reads, so that writer sweeps the folder it is about
// to fill itself (corvalis/data_dir.cpp).
constexpr SweptFolder kSweptFolders[] = {
    {"", kPlain},                       // settings.json
    {"downloads", kPlain},              // the online engine's archive and its output lock
    {"content", kPlain},                // manifest.json
    {"content/base", kConversions},     // the converted base game, its stamp and output lock
    {"content/updates", kConversions},  // the converted update and DLC, their stamps and locks
    {"compat/config", kPlain},          // sdl2-config.ini
    {"compat/keys", kPlain},            // the copied key files and their output locks
    {"compat/lossless", kPlain},        // Lossless.dll
    {"compat/nand/system/Contents", kPlain},             // the firmware copy's output lock
    {"compat/nand/system/Contents/registered", kPlain},  // the firmware's marker
    {"compat/load/0100152000022000/Quorvan 60fps split-screen/exefs", kPlain},  // the patch
    {"online", kPlain},                         // the online engine's markers
    {"online/system", kPlain},                  // its copies of the key files
    {"online/games/0100152000022000", kPlain},  // updates.json and dlc.json
    {"native/config/lumenforge", kPlain},       // the Native engine's overlay settings
    {"native/data/lumenforge/module", kPlain},  // the recompiled image's stamp
};

}  // namespace

void remove_abandoned_temporaries(const DataLayout& layout, std::chrono::seconds unlockable_after) {
  for (const SweptFolder& folder : kSweptFolders) {
    base::SweepKinds kinds = folder.kinds;
    kinds.unlockable_after = unlockable_after;
    base::remove_abandoned_temporaries(layout.data_dir, std::filesystem::path(folder.relative),
                                       kinds, logs::log_line);
  }
}

}  // namespace paths
