#include "lib/instance.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "i18n/locale.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "paths/data_lock.hpp"
#include "paths/resolve.hpp"
#include "settings/settings_file.hpp"

namespace lib {

namespace {

paths::DataLayout layout_of(const StartupEnv& env) {
  auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
    if (!env.getenv) return std::nullopt;
    return env.getenv(name);
  };
  return paths::resolve_paths(env.resource_dir, lookup, env.exe_path);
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
  auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
    if (!env.getenv) return std::nullopt;
    return env.getenv(name);
  };
  i18n::ITALIAN.store(i18n::wants_italian(settings::read_ui_language(layout.settings_file),
                                          i18n::detect_system_locale(lookup)));
  return i18n::fill(i18n::tr("Quorvan is already running with this data folder: {path}"),
                    {{"path", layout.data_dir.native()}});
}

// FNV-1a, 64 bits: the folder's name on the bus only has to differ between the few folders of one
// user, and a collision would only bring the other folder's window to the front.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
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
  // The folder may not exist yet; its existing part still has its links resolved.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec) canonical = folder.lexically_normal();
  static constexpr char digits[] = "0123456789abcdef";
  std::uint64_t hash = fnv1a(canonical.native());
  std::string suffix(16, '0');
  for (auto it = suffix.rbegin(); it != suffix.rend(); ++it, hash >>= 4)
    *it = digits[hash & 0xf];
  return std::string(base_id) + ".d" + suffix;
}

}  // namespace lib
