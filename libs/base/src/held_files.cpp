#include "base/held_files.hpp"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace base {

namespace {

struct Registry {
  std::mutex mutex;
  std::condition_variable let_go;
  std::set<std::pair<dev_t, ino_t>> files;
};

// Never destroyed: a thread still writing while the process exits may let a file go after static
// destructors have run.
Registry& registry() {
  static Registry* const kRegistry = new Registry;
  return *kRegistry;
}

std::pair<dev_t, ino_t> key_of(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

}  // namespace

std::optional<HeldFile> HeldFile::claim(const struct stat& st) {
  Registry& r = registry();
  const std::lock_guard guard(r.mutex);
  if (!r.files.insert(key_of(st)).second) return std::nullopt;
  return HeldFile(st.st_dev, st.st_ino);
}

bool HeldFile::claimed(const struct stat& st) {
  Registry& r = registry();
  const std::lock_guard guard(r.mutex);
  return r.files.contains(key_of(st));
}

void HeldFile::wait_until_let_go(const struct stat& st) {
  Registry& r = registry();
  std::unique_lock guard(r.mutex);
  r.let_go.wait(guard, [&] { return !r.files.contains(key_of(st)); });
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : dev_(other.dev_), ino_(other.ino_), held_(std::exchange(other.held_, false)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    let_go();
    dev_ = other.dev_;
    ino_ = other.ino_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

HeldFile::~HeldFile() {
  let_go();
}

void HeldFile::let_go() {
  if (!held_) return;
  held_ = false;
  Registry& r = registry();
  {
    const std::lock_guard guard(r.mutex);
    r.files.erase({dev_, ino_});
  }
  r.let_go.notify_all();
}

}  // namespace base
