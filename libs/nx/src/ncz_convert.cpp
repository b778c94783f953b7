#include "nx/ncz_convert.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include "base/file_io.hpp"
#include "base/temp_file.hpp"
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

// What the output will hold, read from the source's headers alone: the entries in order (an NCZ
// entry under its ".nca" name and restored size), which of them are restored, the sources' sizes
// and the output's header and total size.
struct Plan {
  pfs0::Pfs0Archive archive;
  std::vector<pfs0::PlannedEntry> planned;
  // One flag per entry, true when it is restored from NCZ (a plain array, since the job views it
  // as a span).
  std::unique_ptr<bool[]> flags;
  std::vector<std::uint64_t> sizes;
  std::vector<std::byte> header;
  std::uint64_t total = 0;
};

// Parses the source and plans the output from its headers alone.
NxResult<Plan> plan_output(const std::filesystem::path& src) {
  auto archive = pfs0::open(src);
  if (!archive) return std::unexpected(archive.error());
  Plan plan{std::move(*archive), {}, nullptr, {}, {}, 0};
  plan.flags.reset(new bool[plan.archive.entries.size()]);
  for (const pfs0::Pfs0Entry& e : plan.archive.entries) {
    plan.sizes.push_back(e.size);
    if (!ends_with_ncz(e.name)) {
      plan.flags[plan.planned.size()] = false;
      plan.planned.push_back({e.name, e.size});
      continue;
    }
    pfs0::Pfs0EntryReader reader = pfs0::entry_reader(plan.archive, e);
    auto header = read_header(reader, e.size);
    if (!header) return std::unexpected(header.error());
    plan.flags[plan.planned.size()] = true;
    plan.planned.push_back({e.name.substr(0, e.name.size() - 4) + ".nca", header->content_end});
  }
  auto header = pfs0::build_header(plan.planned);
  if (!header) return std::unexpected(header.error());
  plan.header = std::move(*header);
  plan.total = plan.header.size();
  for (const auto& p : plan.planned) {
    if (__builtin_add_overflow(plan.total, p.size, &plan.total)) {
      return std::unexpected(NxError::invalid("PFS0 writer: entry sizes overflow"));
    }
  }
  return plan;
}

// Writes a temporary file of this conversion's own and renames it over the
// destination. The caller holds the destination's lock throughout. Returns the output's size.
NxResult<std::uint64_t> write_output(Plan& plan, const std::filesystem::path& dest,
                                     const Progress& progress, const std::atomic<bool>& cancel) {
  const std::string name = dest.filename().native();
  // A short name of its own (".qv-<random>.part"), never "<dest>.part": another writer's
  // temporary is never truncated or replaced, and a destination whose name is near the limit
  // still has one. The temporary stays locked while it is open, so the sweep passes over it.
  auto temp = base::TempFile::create(dest.parent_path(), ".part", 0666);
  if (!temp) return std::unexpected(NxError::io(temp.error().about(name)));
  auto out = base::FileWriter::duplicate(temp->fd(), kOutputBuffer);
  if (!out) return std::unexpected(NxError::io(out.error().about(name)));
  // From here on every failure removes the temporary file (when `temp` goes); the destination is
  // only ever replaced by the final rename.
  detail::OutputReservation reservation(temp->path(), plan.total);
  auto failed = [&](NxError e) {
    reservation.stop();
    out->close();
    return std::unexpected(std::move(e));
  };
  auto writer = pfs0::new_writer(plan.planned, *out);
  if (!writer) return failed(writer.error());

  std::uint64_t done = plan.header.size();
  ConversionJob job{
      plan.planned, &progress,     &done,
      plan.total,   &plan.archive, std::span<const bool>(plan.flags.get(), plan.planned.size()),
      plan.sizes,   &*writer,      &cancel};
  if (auto ok = write_nsp_entries(job); !ok) return failed(ok.error());
  // Every byte is written: what is left to reserve, if anything, is not needed.
  reservation.stop();
  // The data must be on the disk before the rename: a stamped destination whose data a crash
  // lost would otherwise be skipped by every later preparation.
  if (auto ok = out->sync(); !ok) return failed(NxError::io(ok.error().about(name)));
  out->close();
  if (auto ok = replace_file(temp->path(), dest); !ok) {
    return failed(NxError::io(ok.error().about(name)));
  }
  return done;
}

// The destination's and its stamp's names must fit the folder's limit: checked before any work, so
// a name too long fails at once rather than after a whole conversion (the rename or the stamp
// would fail then), and no output is ever left without its stamp.
std::expected<void, base::IoError> check_name_lengths(const std::filesystem::path& dest,
                                                      bool stamped) {
  const std::size_t limit = base::name_limit(dest.parent_path());
  for (const std::filesystem::path& path : {dest, stamped ? stamp_path(dest) : dest}) {
    const std::string name = path.filename().native();
    if (name.size() > limit)
      return std::unexpected(base::IoError::from_errno(ENAMETOOLONG).about(name));
  }
  return {};
}

// Whether `dest` is a whole output of `plan` stamped for `expected_stamp`. The size check catches
// a destination that an earlier launcher left short yet stamped.
bool already_done(const std::filesystem::path& dest, const std::filesystem::path& stamp,
                  const std::string& expected_stamp, const Plan& plan) {
  struct stat st {};
  if (::stat(dest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) != plan.total) return false;
  auto text = read_stamp(stamp);
  return text && *text == expected_stamp;
}

}  // namespace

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
  // Without the temporary there is nothing to put in the target's place: the target stays,
  // whatever it holds (a finished file of another writer, for one).
  struct stat st {};
  if (::lstat(tmp.c_str(), &st) != 0) return std::unexpected(base::IoError::from_errno(first));
  if (::lstat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    return std::unexpected(base::IoError::from_errno(first));
  }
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
  const bool nsz = is_nsz(src);
  if (auto ok = check_name_lengths(dest, nsz); !ok) return bare(ok.error());

  // One writer per destination, in this process or another: the lock is held from the check of
  // what is there to the stamp, so no other conversion can replace, remove or stamp this one's
  // files meanwhile; a second one fails at once with "<name> is being written by another
  // process" instead of waiting for a conversion that may take minutes.
  auto lock = base::OutputLock::acquire(dest);
  if (!lock) {
    if (base::held_elsewhere(lock.error())) return bare(lock.error());
    return bare(lock.error().about(dest.filename().native()));
  }

  if (!nsz) {
    if (auto ok = detail::place_file(src, dest); !ok) return bare(ok.error());
    return dest;
  }

  auto meta = detail::stat_path(src);
  if (!meta) return bare(meta.error());
  const std::string expected_stamp = stamp_text(src, static_cast<std::uint64_t>(meta->st_size));
  const std::filesystem::path stamp = stamp_path(dest);
  auto plan = plan_output(src);
  if (!plan) return shown(plan.error());
  if (already_done(dest, stamp, expected_stamp, *plan)) return dest;

  const auto started = std::chrono::steady_clock::now();
  auto size = write_output(*plan, dest, progress, cancel);
  if (!size) return shown(size.error());

  // Still under the lock: the stamp says "done" for the file this conversion renamed whole. When
  // it cannot be written (a full disk), the output goes too: the name holds a whole, stamped
  // file or nothing, never a file that a later run cannot tell from a cut-short one.
  if (auto ok = write_stamp(stamp, expected_stamp); !ok) {
    ::unlink(dest.c_str());
    ::unlink(stamp.c_str());
    return bare(ok.error());
  }
  if (log) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    log("converted " + base::lossy_utf8(src.native()) + " -> " + base::lossy_utf8(dest.native()) +
        " (" + nx::detail::dec(*size) + " bytes, " + seconds_text(elapsed.count()) + "s)");
  }
  return dest;
}

}  // namespace nx::ncz
