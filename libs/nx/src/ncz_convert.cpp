#include "nx/ncz_convert.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "le.hpp"
#include "ncz_pipeline.hpp"
#include "ncz_place.hpp"
#include "nx/pfs0_writer.hpp"

namespace nx::ncz {

namespace {

constexpr std::size_t kOutputBuffer = 8 * 1024 * 1024;

using Outcome = std::expected<std::filesystem::path, std::string>;

std::unexpected<std::string> bare(const base::IoError& e) {
  return std::unexpected(e.text());
}
std::unexpected<std::string> shown(const NxError& e) {
  return std::unexpected(e.text());
}

// The text after the file name's last "."; none when there is no dot or the only one leads.
std::optional<std::string> extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_nsz(const std::filesystem::path& path) {
  auto ext = extension_of(path);
  if (!ext || ext->size() != 3) return false;
  std::string lower;
  for (char c : *ext)
    lower += base::text::ascii_lower(c);
  return lower == "nsz";
}

bool ends_with_ncz(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail;
  for (char c : name.substr(name.size() - 4))
    tail += base::text::ascii_lower(c);
  return tail == ".ncz";
}

// The stamp's content: the source path as given, its size, each ended by a line feed.
std::string stamp_text(const std::filesystem::path& src, std::uint64_t size) {
  return base::lossy_utf8(src.native()) + "\n" + nx::detail::dec(size) + "\n";
}

// The stamp's text, or none when it cannot be read as UTF-8 text.
std::optional<std::string> read_stamp(const std::filesystem::path& path) {
  // A stamp is one short line; anything longer is not the stamp looked for.
  auto text = base::read_regular_file(path, 64 * 1024);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// Written whole through a temporary, so a link at the stamp's name is replaced, never written
// through.
std::expected<void, base::IoError> write_stamp(const std::filesystem::path& path,
                                               const std::string& text) {
  return base::write_file_atomically(path, text);
}

std::string seconds_text(double seconds) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

// Removes the temporary file after a failure; a failure to remove it changes nothing.
void discard(const std::filesystem::path& part) {
  ::unlink(part.c_str());
}

// Steps 7 to 12: parse, plan, write the temporary file and rename it over the destination.
// Returns the output's size.
NxResult<std::uint64_t> convert(const std::filesystem::path& src, const std::filesystem::path& dest,
                                const Progress& progress, const std::atomic<bool>& cancel) {
  auto archive = pfs0::open(src);
  if (!archive) return std::unexpected(archive.error());

  std::vector<pfs0::PlannedEntry> planned;
  // One flag per entry, true when it is restored from NCZ (a plain array, since the job views it
  // as a span).
  std::unique_ptr<bool[]> flags(new bool[archive->entries.size()]);
  std::vector<std::uint64_t> sizes;
  for (const pfs0::Pfs0Entry& e : archive->entries) {
    sizes.push_back(e.size);
    if (!ends_with_ncz(e.name)) {
      flags[planned.size()] = false;
      planned.push_back({e.name, e.size});
      continue;
    }
    pfs0::Pfs0EntryReader reader = pfs0::entry_reader(*archive, e);
    auto header = read_header(reader, e.size);
    if (!header) return std::unexpected(header.error());
    flags[planned.size()] = true;
    planned.push_back({e.name.substr(0, e.name.size() - 4) + ".nca", header->content_end});
  }
  auto header = pfs0::build_header(planned);
  if (!header) return std::unexpected(header.error());
  std::uint64_t total = header->size();
  for (const auto& p : planned) {
    if (__builtin_add_overflow(total, p.size, &total)) {
      return std::unexpected(NxError::invalid("PFS0 writer: entry sizes overflow"));
    }
  }

  const std::filesystem::path part = part_path(dest);
  auto out = base::FileWriter::create_new(part, kOutputBuffer);
  if (!out) return std::unexpected(NxError::io(out.error()));
  // Held until the file is closed: the sweep of abandoned temporary files passes over a file
  // whose conversion still runs, in this process or in another launcher. Without locks (a file
  // system that has none) the file is written all the same.
  (void)::flock(out->descriptor(), LOCK_EX | LOCK_NB);
  // From here on every failure removes the temporary file; the destination is only ever
  // replaced by the final rename.
  detail::OutputReservation reservation(part, total);
  auto failed = [&](NxError e) {
    reservation.stop();
    out->close();
    discard(part);
    return std::unexpected(std::move(e));
  };
  auto writer = pfs0::new_writer(planned, *out);
  if (!writer) return failed(writer.error());

  std::uint64_t done = header->size();
  ConversionJob job{planned, &progress, &done,
                    total,   &*archive, std::span<const bool>(flags.get(), planned.size()),
                    sizes,   &*writer,  &cancel};
  if (auto ok = write_nsp_entries(job); !ok) return failed(ok.error());
  // Every byte is written: what is left to reserve, if anything, is not needed.
  reservation.stop();
  // The data must be on the disk before the rename: a stamped destination whose data a crash
  // lost would otherwise be skipped by every later preparation.
  if (auto ok = out->sync(); !ok) return failed(NxError::io(ok.error()));
  if (auto ok = replace_file(part, dest); !ok) return failed(NxError::io(ok.error()));
  out->close();
  return done;
}

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return ".part";
  return path.parent_path() / (name.native() + ".part");
}

std::filesystem::path stamp_path(const std::filesystem::path& dest) {
  const std::string name = dest.filename().native();
  const std::size_t dot = name.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  return dest.parent_path() / (stem + ".nsp.source");
}

std::expected<void, base::IoError> replace_file(const std::filesystem::path& tmp,
                                                const std::filesystem::path& target) {
  if (auto ok = base::check_path(tmp); !ok) return ok;
  if (auto ok = base::check_path(target); !ok) return ok;
  if (::rename(tmp.c_str(), target.c_str()) == 0) return {};
  const int first = errno;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return std::unexpected(base::IoError::from_errno(first));
  if (::unlink(target.c_str()) != 0) return std::unexpected(base::IoError::from_errno(errno));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return std::unexpected(base::IoError::from_errno(errno));
  }
  return {};
}

std::expected<std::filesystem::path, std::string> convert_to_nsp(
    const std::filesystem::path& src, const std::filesystem::path& out_dir,
    const std::filesystem::path& out_name, const Progress& progress,
    const std::atomic<bool>& cancel, const LogSink& log) {
  if (auto ok = detail::create_dirs(out_dir); !ok) return bare(ok.error());
  const std::filesystem::path dest = out_dir / out_name;

  if (!is_nsz(src)) {
    if (auto ok = detail::place_file(src, dest); !ok) return bare(ok.error());
    return dest;
  }

  auto meta = detail::stat_path(src);
  if (!meta) return bare(meta.error());
  const std::string expected_stamp = stamp_text(src, static_cast<std::uint64_t>(meta->st_size));
  const std::filesystem::path stamp = stamp_path(dest);
  if (detail::stat_path(dest)) {
    if (auto text = read_stamp(stamp); text && *text == expected_stamp) return dest;
  }

  const auto started = std::chrono::steady_clock::now();
  auto size = convert(src, dest, progress, cancel);
  if (!size) return shown(size.error());

  if (auto ok = write_stamp(stamp, expected_stamp); !ok) return bare(ok.error());
  if (log) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    log("converted " + base::lossy_utf8(src.native()) + " -> " + base::lossy_utf8(dest.native()) +
        " (" + nx::detail::dec(*size) + " bytes, " + seconds_text(elapsed.count()) + "s)");
  }
  return dest;
}

}  // namespace nx::ncz
