#include "lib/instance.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "base/name_hash.hpp"
#include "i18n/locale.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "paths/data_lock.hpp"
#include "paths/resolve.hpp"
#include "settings/settings_file.hpp"

namespace lib {

namespace {

paths::DataLayout layout_of(const StartupEnv& env) {
  return paths::resolve_paths(env.resource_dir, env.lookup(), env.exe_path);
}

// The locks this process holds, one per folder, kept until the process ends.
struct HeldLocks {
  std::mutex mutex;
  std::vector<std::pair<std::filesystem::path, paths::DataFolderLock>> locks;
};

HeldLocks& held_locks() {
  // Never destroyed: the process ends with the locks held, and the kernel gives them back.
  static auto* held = new HeldLocks;
  return *held;
}

std::string in_use_text(const StartupEnv& env, const paths::DataLayout& layout) {
  i18n::ITALIAN.store(i18n::wants_italian(settings::read_ui_language(layout.settings_file),
                                          i18n::detect_system_locale(env.lookup())));
  return i18n::fill(i18n::tr("Quorvan is already running with this data folder: {path}"),
                    {{"path", layout.data_dir.native()}});
}

}  // namespace

std::expected<void, ClaimError> claim_data_folder(const StartupEnv& env) {
  const paths::DataLayout layout = layout_of(env);
  HeldLocks& held = held_locks();
  std::lock_guard guard(held.mutex);
  for (const auto& [folder, lock] : held.locks) {
    if (folder == layout.data_dir) return {};
  }
  auto lock = paths::lock_data_folder(layout.data_dir);
  if (!lock) {
    if (lock.error().held_elsewhere) {
      return std::unexpected(ClaimError{true, in_use_text(env, layout)});
    }
    return std::unexpected(ClaimError{false, lock.error().error.text()});
  }
  held.locks.emplace_back(layout.data_dir, std::move(*lock));
  return {};
}

// Why a hash for every folder, the default one too, rather than the plain id for the default:
// which folder is the default depends on HOME and XDG_DATA_HOME, so two launchers started with
// different ones on one session bus would both take the plain id, and the second would bring the
// first's window (another folder's) to the front instead of opening its own.
std::string application_id(std::string_view base_id, const StartupEnv& env) {
  const std::filesystem::path folder = layout_of(env).data_dir;
  std::error_code ec;
  // The folder may not exist yet (the claim creates it after the id is taken); its existing part
  // still has its links resolved, and the rest is normalised as the folder's canonical path will
  // read once it exists.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec || canonical.empty()) canonical = folder.lexically_normal();
  // weakly_canonical keeps a trailing "/" (or what "/." and "x/.." leave) of a part that does not
  // exist, which canonical drops: "q/" on the first start and "q" on the next name one folder.
  if (!canonical.has_filename() && canonical.has_relative_path())
    canonical = canonical.parent_path();
  // A collision of the 64-bit hash would only bring another folder's window to the front.
  const std::string suffix = base::hex16(base::stable_hash(canonical.native()));
  return std::string(base_id) + ".d" + suffix;
}

}  // namespace lib
