#include "paths/file_ops.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <span>
#include <string>

#include "base/file_io.hpp"
#include "base/temp_file.hpp"

namespace paths {

namespace {

bool directory_there(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One mkdir; a folder that is already there (or that another process made meanwhile) is success.
int make_one(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return 0;
  const int err = errno;
  return directory_there(dir) ? 0 : err;
}

// A path the system refuses whatever is on the disk (ENAMETOOLONG): too long as a whole, or with a
// name too long for any file system.
bool longer_than_the_system_takes(const std::filesystem::path& path) {
  if (path.native().size() > kLongestPath) return true;
  for (const std::filesystem::path& name : path) {
    if (name.native().size() > kLongestName) return true;
  }
  return false;
}

int make_all(const std::filesystem::path& dir) {
  if (dir.empty()) return 0;
  const int first = make_one(dir);
  if (first != ENOENT) return first;
  const std::filesystem::path parent = dir.parent_path();
  if (parent != dir) {
    if (const int err = make_all(parent); err != 0) return err;
  }
  return make_one(dir);
}

// Removes `name` inside the folder `dir_fd`. The folder is opened with O_NOFOLLOW and walked
// through its descriptor, so a link swapped in meanwhile is never followed out of the tree.
int remove_at(int dir_fd, const char* name) {
  if (::unlinkat(dir_fd, name, 0) == 0) return 0;
  if (errno != EISDIR) return errno;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    if ((err = remove_at(::dirfd(dir), entry->d_name)) != 0) break;
  }
  ::closedir(dir);
  if (err != 0) return err;
  return ::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

namespace {

// Writes the rest of `reader` to `fd`.
std::expected<void, base::IoError> pour(base::FileReader& reader, int fd) {
  std::vector<std::byte> chunk(1 << 20);
  for (;;) {
    auto n = reader.read(chunk);
    if (!n) {
      if (n.error().kind == base::IoKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) return {};
    std::size_t done = 0;
    while (done < *n) {
      const ssize_t w = ::write(fd, chunk.data() + done, *n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(base::IoError::from_errno(errno));
      }
      done += static_cast<std::size_t>(w);
    }
  }
}

std::expected<void, base::IoError> copy_through_temp(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
  auto reader = base::FileReader::open(from, 1 << 20);
  if (!reader) return std::unexpected(reader.error());
  struct stat info;
  if (::fstat(reader->fd(), &info) != 0) return std::unexpected(base::IoError::from_errno(errno));
  if (auto ok = base::check_path(to); !ok) return ok;
  // A target that already is the source (a hard link, or the same path) holds the bytes already;
  // writing it would empty the source first.
  struct stat existing;
  if (::stat(to.c_str(), &existing) == 0 && existing.st_dev == info.st_dev &&
      existing.st_ino == info.st_ino) {
    return {};
  }
  // The bytes go to a temporary of this copy's own, renamed over the target at the end: a failed
  // copy never leaves a half-written target, never writes through a link, and two copies to one
  // target at once (two threads, two launchers) each rename a whole file of their own.
  auto temp = base::TempFile::create(to.parent_path(), ".tmp", 0600);
  if (!temp) return std::unexpected(temp.error());
  if (auto ok = pour(*reader, temp->fd()); !ok) return ok;
  if (::fchmod(temp->fd(), info.st_mode & 07777) != 0) {
    return std::unexpected(base::IoError::from_errno(errno));
  }
  return temp->commit(to);
}

}  // namespace

std::expected<void, base::IoError> copy_file_with_mode(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
  auto copied = copy_through_temp(from, to);
  if (!copied) return std::unexpected(copied.error().about(to.filename().native()));
  return {};
}

std::expected<void, base::IoError> remove_tree(const std::filesystem::path& path) {
  if (auto ok = base::check_path(path); !ok) return ok;
  if (const int err = remove_at(AT_FDCWD, path.c_str()); err != 0) {
    return std::unexpected(base::IoError::from_errno(err));
  }
  return {};
}

std::expected<void, base::IoError> create_dir_all(const std::filesystem::path& dir) {
  if (auto ok = base::check_path(dir); !ok) return ok;
  if (longer_than_the_system_takes(dir)) {
    return std::unexpected(base::IoError::from_errno(ENAMETOOLONG));
  }
  if (const int err = make_all(dir); err != 0) {
    return std::unexpected(base::IoError::from_errno(err));
  }
  return {};
}

std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& file) {
  return base::read_regular_file(file);
}

std::expected<void, base::IoError> write_whole_file(const std::filesystem::path& file,
                                                    std::string_view bytes) {
  return base::write_file_atomically(file, bytes);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace paths
