#include "lib/instance.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/io_error.hpp"
#include "base/name_hash.hpp"
#include "i18n/locale.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "lib/detail/debug_path.hpp"
#include "paths/base_dirs.hpp"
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

ClaimError refusal(const StartupEnv& env, const paths::DataLayout& layout,
                   const paths::DataLockFailure& failure) {
  using Kind = paths::DataLockFailure::Kind;
  // The refusals are worded in the language of the folder's settings, read without writing.
  use_folder_language(env.lookup(), layout.settings_file);
  if (failure.kind == Kind::Folder) {
    return ClaimError{false, true,
                      paths::explain_base_dir_failure(layout.data_dir, failure.error).text()};
  }
  if (failure.kind == Kind::HeldElsewhere) {
    return ClaimError{
        true, false,
        i18n::fill(i18n::tr("Quorvan is already running with this data folder: {path}"),
                   {{"path", layout.data_dir.native()}})};
  }
  const std::string file = (layout.data_dir / paths::kDataLockFile).native();
  if (failure.kind == Kind::NotAFile) {
    return ClaimError{
        false, false,
        i18n::fill(i18n::tr("The data folder's lock file is not a regular file: {path}. Move it "
                            "away or remove it, then start Quorvan again."),
                   {{"path", file}})};
  }
  if (failure.kind == Kind::LockFailed) {
    return ClaimError{
        false, false,
        i18n::fill(i18n::tr("The data folder cannot be locked: {path} ({e}). Start Quorvan "
                            "again; if this keeps happening, move the data folder to another "
                            "disk."),
                   {{"path", file}, {"e", failure.error.text()}})};
  }
  return ClaimError{
      false, false,
      i18n::fill(i18n::tr("The data folder's lock file cannot be opened: {path} ({e}). Remove "
                          "it, or give it to the user who runs Quorvan, then start Quorvan again."),
                 {{"path", file}, {"e", failure.error.text()}})};
}

}  // namespace

std::expected<void, ClaimError> claim_data_folder(const StartupEnv& env) {
  const paths::DataLayout layout = layout_of(env);
  HeldLocks& held = held_locks();
  std::lock_guard guard(held.mutex);
  for (const auto& [folder, lock] : held.locks) {
    if (folder == layout.data_dir) return {};
  }
  // A folder whose base folders or lock file the system would refuse is refused before any
  // folder is made, rather than once the folders above them are.
  if (auto fits = paths::check_path_lengths(layout); !fits) {
    use_folder_language(env.lookup(), layout.settings_file);
    return std::unexpected(ClaimError{false, true, fits.error().text()});
  }
  auto lock = paths::lock_data_folder(layout.data_dir);
  if (!lock) return std::unexpected(refusal(env, layout, lock.error()));
  held.locks.emplace_back(layout.data_dir, std::move(*lock));
  return {};
}

void use_folder_language(const sysenv::Lookup& lookup, const std::filesystem::path& settings_file) {
  i18n::ITALIAN.store(i18n::wants_italian(settings::read_ui_language(settings_file),
                                          i18n::detect_system_locale(lookup)));
}

std::string refusal_heading() {
  return std::string(i18n::tr("Quorvan cannot start"));
}

std::optional<std::string> unlocked_note(const std::filesystem::path& data_dir) {
  HeldLocks& held = held_locks();
  std::lock_guard guard(held.mutex);
  for (const auto& [folder, lock] : held.locks) {
    if (folder != data_dir || lock.skipped_errno() == 0) continue;
    return "data folder opened without its lock (" +
           debug_rendering(data_dir / paths::kDataLockFile) + ": " +
           base::os_error_text(lock.skipped_errno()) +
           "): nothing keeps another launcher or qv-dev away from it";
  }
  return std::nullopt;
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
