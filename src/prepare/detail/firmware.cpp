#include "prepare/detail/firmware.hpp"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <system_error>
#include <utility>

#include "base/ascii_text.hpp"
#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "base/utf8.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "nx/zip_error_text.hpp"
#include "prepare/detail/copy_file.hpp"
#include "prepare/detail/step_events.hpp"

namespace prepare {

namespace {

// The cancel text of this step: the catalogue's Italian for "Cancelled", the same in both
// languages, as the page has always shown it.
constexpr std::string_view kCancelled = "Annullato";

// The firmware's files are written through a buffer of this size.
constexpr std::size_t kCopyBuffer = 8192;

std::unexpected<std::string> os_failure(int errnum) {
  return std::unexpected(base::IoError::from_errno(errnum).text());
}

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

bool has_nca_suffix(std::string_view name) {
  return base::text::ends_with_ascii_ci(name, ".nca");
}

std::string archive_error(zip_t* archive) {
  return nx::zip_error_text(zip_get_error(archive));
}

// Opens the archive; ZIP_CHECKCONS makes the reader compare every local header with the central
// directory, so a damaged archive is refused rather than partly installed.
std::expected<ZipHandle, std::string> open_zip(const std::filesystem::path& path) {
  auto fd = base::open_regular_for_read(path);
  if (!fd) return std::unexpected(fd.error().text());
  int code = 0;
  ZipHandle archive(zip_fdopen(*fd, ZIP_CHECKCONS, &code));
  if (!archive) {
    ::close(*fd);  // the reader leaves the descriptor open when it fails
    return std::unexpected(nx::zip_error_text(code));
  }
  return archive;
}

std::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// The file's text when it is a readable regular file holding valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = base::read_regular_file(path);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The entry name's last "/" component: archives' folders are flattened.
std::string_view last_component(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::expected<void, std::string> copy_zip_entry(zip_t* archive, const std::string& name,
                                                const std::filesystem::path& target) {
  const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  if (index < 0) return std::unexpected(archive_error(archive));
  // Opening reads the entry's local header and refuses an entry that needs a password.
  ZipFileHandle entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!entry) return std::unexpected(archive_error(archive));
  // Made afresh: a later entry of the same name replaces the earlier file, and nothing at the
  // name is ever written through.
  const std::string shown = target.filename().native();
  auto created = base::create_new_file(target, 0666);
  if (!created) return std::unexpected(created.error().about(shown).text());
  base::OwnedFd out{*created};
  char buffer[kCopyBuffer];
  for (;;) {
    // The reader checks the entry's CRC-32 and size at its end and fails the read on a mismatch.
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return std::unexpected(nx::zip_error_text(zip_file_get_error(entry.get())));
    if (n == 0) break;
    if (auto ok = write_all(out.get(), buffer, static_cast<std::size_t>(n)); !ok) {
      return std::unexpected(shown + ": " + ok.error());
    }
  }
  if (out.close() != 0)
    return std::unexpected(base::IoError::from_errno(errno).about(shown).text());
  return {};
}

std::expected<void, std::string> copy_from_zip(contract::AppHandle& app, std::string_view label,
                                               const std::filesystem::path& zip,
                                               const std::vector<std::string>& names,
                                               const std::filesystem::path& target,
                                               const std::atomic<bool>& cancel) {
  auto archive = open_zip(zip);
  if (!archive) return std::unexpected(archive.error());
  std::size_t written = 0;
  for (const std::string& name : names) {
    if (cancel.load()) return std::unexpected(std::string(kCancelled));
    if (auto ok = copy_zip_entry(archive->get(), name, target / last_component(name)); !ok) {
      return ok;
    }
    ++written;
    emit_step(app, "firmware", label, "running", std::nullopt,
              static_cast<double>(written) / static_cast<double>(names.size()));
  }
  return {};
}

std::expected<void, std::string> copy_from_dir(contract::AppHandle& app, std::string_view label,
                                               const std::vector<FirmwareFile>& files,
                                               const std::filesystem::path& target,
                                               const std::atomic<bool>& cancel) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (cancel.load()) return std::unexpected(std::string(kCancelled));
    if (auto ok = copy_contents(files[i].path, target / files[i].name); !ok) {
      return std::unexpected(ok.error().about(files[i].name).text());
    }
    // Every 8th file and the last one: a folder of small files would flood the page otherwise.
    if (i % 8 == 0 || i + 1 == files.size()) {
      emit_step(app, "firmware", label, "running", std::nullopt,
                static_cast<double>(i + 1) / static_cast<double>(files.size()));
    }
  }
  return {};
}

// Deletes the target folder with everything in it, then creates it again empty.
std::expected<void, std::string> renew_folder(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    if (ec) return os_failure(ec.value());
  }
  if (auto ok = make_dirs(target); !ok) return std::unexpected(ok.error().text());
  return {};
}

}  // namespace

bool is_zip_source(const std::filesystem::path& firmware) {
  const std::string name = firmware.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  return base::text::ascii_lower(std::string_view(name).substr(dot + 1)) == "zip";
}

std::expected<std::vector<std::string>, std::string> zip_nca_names(
    const std::filesystem::path& zip) {
  auto archive = open_zip(zip);
  if (!archive) return std::unexpected(archive.error());
  const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  if (count < 0) return std::unexpected(archive_error(archive->get()));
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive->get(), static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) return std::unexpected(archive_error(archive->get()));
    if (has_nca_suffix(name)) names.emplace_back(name);
  }
  return names;
}

std::expected<std::vector<FirmwareFile>, std::string> dir_nca_entries(
    const std::filesystem::path& dir) {
  if (auto ok = base::check_path(dir); !ok) return std::unexpected(ok.error().text());
  base::OwnedDir listing(::opendir(dir.c_str()));
  if (!listing) return os_failure(errno);
  std::vector<FirmwareFile> files;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (!has_nca_suffix(base::lossy_utf8(name))) continue;
    const std::filesystem::path path = dir / name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({name, path});
  }
  return files;
}

std::string firmware_marker_text(std::string_view firmware, std::size_t count) {
  return std::string(firmware) + "\n" + std::to_string(count) + "\n";
}

std::expected<std::string, std::string> install_firmware(contract::AppHandle& app,
                                                         std::string_view label,
                                                         const std::filesystem::path& compat_dir,
                                                         const std::string& firmware,
                                                         const std::atomic<bool>& cancel) {
  emit_step(app, "firmware", label, "running", std::nullopt, 0.0);
  const std::filesystem::path source = firmware;
  const bool zip = is_zip_source(source);

  std::vector<std::string> zip_names;
  std::vector<FirmwareFile> dir_files;
  std::size_t count = 0;
  if (zip) {
    auto names = zip_nca_names(source);
    if (!names) return std::unexpected(names.error());
    zip_names = std::move(*names);
    count = zip_names.size();
  } else {
    auto files = dir_nca_entries(source);
    if (!files) return std::unexpected(files.error());
    dir_files = std::move(*files);
    count = dir_files.size();
  }
  if (count == 0)
    return std::unexpected(std::string(i18n::tr("No .nca files found in the firmware")));

  const std::filesystem::path target = compat_dir / "nand" / "system" / "Contents" / "registered";
  const std::filesystem::path marker = target / ".quorvan-firmware";
  const std::string expected_marker = firmware_marker_text(firmware, count);
  // One firmware copy at a time, in this process or another: a second one would delete the folder
  // under the first one's files. It fails at once instead, and the lock is held up to the marker.
  if (auto ok = make_dirs(target.parent_path()); !ok) return std::unexpected(ok.error().text());
  auto lock = base::OutputLock::acquire(target);
  if (!lock) {
    if (!base::held_elsewhere(lock.error())) return std::unexpected(lock.error().text());
    return std::unexpected(i18n::fill(i18n::tr("{file} is being written by another process"),
                                      {{"file", target.filename().native()}}));
  }
  if (read_utf8_file(marker) == expected_marker) return std::string(i18n::tr("Already installed"));

  if (auto ok = renew_folder(target); !ok) return std::unexpected(ok.error());
  auto copied = zip ? copy_from_zip(app, label, source, zip_names, target, cancel)
                    : copy_from_dir(app, label, dir_files, target, cancel);
  if (!copied) return std::unexpected(copied.error());
  // The marker goes last: a copy that stopped half-way leaves none, so the next run starts over.
  if (auto ok = base::write_file_atomically(marker, expected_marker); !ok) {
    return std::unexpected(ok.error().text());
  }
  return i18n::fill(i18n::tr("{total} NCA files installed"), {{"total", std::to_string(count)}});
}

}  // namespace prepare
