#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/io_error.hpp"

namespace base {

// Calls `read` (any callable taking a span and answering the bytes read or an IoError) until `dst`
// is full. An interrupted read is tried again; a read of 0 bytes is an unexpected end of data.
template <class Read>
std::expected<void, IoError> read_until_full(std::span<std::byte> dst, Read&& read) {
  while (!dst.empty()) {
    auto n = read(dst);
    if (!n) {
      if (n.error().kind == IoKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) return std::unexpected(IoError::unexpected_eof());
    dst = dst.subspan(*n);
  }
  return {};
}

// Refuses a path holding a NUL byte before any system call sees it (C APIs would cut the path
// there and act on another file).
std::expected<void, IoError> check_path(const std::filesystem::path& path);

// Opens a file for reading without ever blocking: a FIFO or device named like a package is
// refused instead of waiting for a writer. Directories fail with EISDIR. Returns the descriptor.
std::expected<int, IoError> open_regular_for_read(const std::filesystem::path& path);

// The whole content of a regular file (opened as open_regular_for_read does) of at most
// `max_bytes` bytes; a longer file, or one that grows past the bound while it is read, fails with
// "file too large". For records and other small files, so no file can take the memory.
std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes);

// The whole content of a regular file (opened as open_regular_for_read does), however long. For
// files whose size is not in question (ones the launcher or the system writes). The one loop that
// reads a whole file.
std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path);

// The end of a regular file: its last `max_bytes` bytes, or all of it when it is shorter.
struct FileTail {
  std::string bytes;
  bool cut = false;  // the file holds more bytes before these
};

// Reads the end of a regular file (opened as open_regular_for_read does). For the tails of logs
// that have no size limit.
std::expected<FileTail, IoError> read_regular_file_tail(const std::filesystem::path& path,
                                                        std::size_t max_bytes);

// Opens `path` for writing with `flags` (O_WRONLY and any of O_CREAT, O_TRUNC, O_APPEND) and
// `mode`, never blocking: a FIFO or device in the way is refused ("not a regular file"), as is a
// FIFO without a reader, instead of waiting. Returns the descriptor, in blocking mode.
std::expected<int, IoError> open_regular_for_write(const std::filesystem::path& path, int flags,
                                                   unsigned mode);

// Creates `path` as a new, empty regular file for writing, whatever sat at its name before: the
// entry there (a file, a symbolic link, a FIFO) is removed itself, never followed, and the file
// is then created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW|O_NONBLOCK) with `mode` before the umask.
// So no byte written through the descriptor reaches another file, and nothing at the name can
// block the open. A folder at the name is not removed and fails with EISDIR. For files that must
// never be written through a link and that no other writer shares (a temporary is a TempFile).
// Returns the descriptor, in blocking mode.
std::expected<int, IoError> create_new_file(const std::filesystem::path& path, unsigned mode);

// Who may read a file that write_file_atomically writes.
enum class FileAccess {
  Shared,   // mode 0666 before the umask
  Private,  // mode 0600 whatever the umask (a record that holds a password)
};

// Writes `bytes` as the whole new content of `path`: they go to a temporary of this write alone in
// the same folder (base::TempFile, ".qv-<random>.tmp"), reach the disk (fsync), and the temporary
// is then renamed over `path`. So the name holds either its old content or all of `bytes` of one
// writer, also when several threads or processes write it at once, and whatever sat at the name
// (a link, a FIFO) is replaced, never written through. Any failure removes the temporary and is
// told of the file: "<file name>: <system text>". The one way the launcher writes its records and
// configuration files. Any thread.
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& path,
                                                   std::string_view bytes,
                                                   FileAccess access = FileAccess::Shared);

// A buffered reader over an open file with its own position. It reads with pread, so the shared
// file offset never matters. It owns the descriptor and closes it when destroyed. One thread.
class FileReader {
 public:
  static constexpr std::size_t kDefaultCapacity = 8 * 1024;

  // Opens `path` (see open_regular_for_read) with a buffer of `capacity` bytes.
  static std::expected<FileReader, IoError> open(const std::filesystem::path& path,
                                                 std::size_t capacity = kDefaultCapacity);
  // Takes ownership of an open descriptor.
  FileReader(int fd, std::size_t capacity = kDefaultCapacity);
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  ~FileReader();

  // The file's size (fstat).
  std::expected<std::uint64_t, IoError> size() const;
  // Moves the position and discards the buffer.
  void seek(std::uint64_t position);
  std::uint64_t position() const { return pos_; }
  std::size_t capacity() const { return cap_; }
  // Reads up to dst.size() bytes: buffered bytes first; a request of at least the capacity on an
  // empty buffer goes straight to the file. 0 means end of file.
  std::expected<std::size_t, IoError> read(std::span<std::byte> dst);
  // Fills `dst` completely, or fails ("failed to fill whole buffer" at end of file).
  std::expected<void, IoError> read_exact(std::span<std::byte> dst);
  int fd() const { return fd_; }

 private:
  std::expected<std::size_t, IoError> pread_some(std::span<std::byte> dst, std::uint64_t at);

  int fd_ = -1;
  std::size_t cap_ = 0;
  std::unique_ptr<std::byte[]> buf_;
  std::size_t buf_begin_ = 0;  // next unread byte in buf_
  std::size_t buf_end_ = 0;    // end of valid bytes in buf_
  std::uint64_t pos_ = 0;      // file offset of the next byte delivered
};

// A buffered writer over an open file. It owns the descriptor. Writes go through the buffer;
// a write that overflows it, and flush(), write the buffer out. One thread.
class FileWriter {
 public:
  // Creates or truncates `path` (mode 0666 before the umask) for writing.
  static std::expected<FileWriter, IoError> create(const std::filesystem::path& path,
                                                   std::size_t capacity);
  // Creates `path` afresh (mode 0666 before the umask) through create_new_file.
  static std::expected<FileWriter, IoError> create_new(const std::filesystem::path& path,
                                                       std::size_t capacity);
  // Writes through a duplicate of the open descriptor `fd` (a TempFile's, which keeps its own).
  static std::expected<FileWriter, IoError> duplicate(int fd, std::size_t capacity);
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  ~FileWriter();

  std::expected<void, IoError> write(std::span<const std::byte> data);
  // Writes the buffered bytes out.
  std::expected<void, IoError> flush();
  // The file offset the next byte written will have.
  std::uint64_t position() const { return position_; }
  // Flushes, then asks the kernel to put the data on the disk (fdatasync).
  std::expected<void, IoError> sync();
  // Closes the descriptor; buffered bytes that were not flushed are lost.
  void close();
  // The open descriptor, still owned by the writer; -1 once closed.
  int descriptor() const { return fd_; }

 private:
  FileWriter(int fd, std::size_t capacity);
  std::expected<void, IoError> write_through(std::span<const std::byte> data);

  int fd_ = -1;
  std::size_t cap_ = 0;
  std::unique_ptr<std::byte[]> buf_;
  std::size_t len_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace base
