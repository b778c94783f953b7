#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string>

#include "base/file_io.hpp"
#include "firmware_count.hpp"
#include "nx/firmware.hpp"
#include "nx/zip_error_text.hpp"

namespace nx::firmware {

namespace {

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

NxError archive_error(zip_t* archive) {
  return NxError::zip(zip_error_text(zip_get_error(archive)));
}

}  // namespace

NxResult<FirmwareInfo> inspect_zip(const std::filesystem::path& path) {
  auto fd = base::open_regular_for_read(path);
  if (!fd) return std::unexpected(NxError::io(fd.error()));

  // ZIP_CHECKCONS makes libzip compare every local header with the central directory; without it
  // an archive whose local headers are damaged would be counted as sound.
  int code = 0;
  ZipHandle archive(zip_fdopen(*fd, ZIP_CHECKCONS, &code));
  if (!archive) {
    close(*fd);  // libzip leaves the descriptor open when it fails
    return std::unexpected(NxError::zip(zip_error_text(code)));
  }

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return std::unexpected(archive_error(archive.get()));
  NcaCounter counter;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    // Opening reads the entry's local header and refuses an entry that needs a password.
    ZipFileHandle file(zip_fopen_index(archive.get(), index, 0));
    if (!file) return std::unexpected(archive_error(archive.get()));
    // The default name flags decode a name without the UTF-8 flag from code page 437 unless it
    // is valid UTF-8 already.
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (name == nullptr) return std::unexpected(archive_error(archive.get()));
    counter.add(name);
  }
  return counter.info(path.native());
}

}  // namespace nx::firmware
