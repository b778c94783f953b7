#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "nx/ncz_restore.hpp"

// NSZ to NSP conversion into the prepared content. Runs on the caller's thread (the preparation
// worker), which the restoration joins with two threads of its own while it writes the entries
// (see ncz_restore.hpp); progress and the log line come on the caller's thread.
namespace nx::ncz {

// Receives the conversion's one log line; callers pass logs::log_line.
using LogSink = std::function<void(std::string_view)>;

// Converts (NSZ) or places (anything else) `src` as out_dir/out_name. Returns the destination,
// or the error text. Progress is called during a conversion only; `log` gets one line after it.
// One writer per destination: while another conversion (in this process or another) writes the
// same destination, it fails at once with "<name> is being written by another process". A
// conversion that finishes leaves the whole file and then its stamp; one that fails leaves the
// earlier destination as it was and none of its temporary. A destination or stamp name longer than
// the folder takes fails before any work. An NSZ destination is reused only when its stamp holds
// the source's path and size and its size is the one the source's headers give.
std::expected<std::filesystem::path, std::string> convert_to_nsp(
    const std::filesystem::path& src, const std::filesystem::path& out_dir,
    const std::filesystem::path& out_name, const Progress& progress,
    const std::atomic<bool>& cancel, const LogSink& log = {});

// How far the disk room claimed for the temporary file may run ahead of what is written: two
// buffers of the writer's output (eight pieces), so the writer finds its pages claimed before it
// writes them. A conversion cut short leaves a temporary file that takes at most this much room
// beyond its length.
inline constexpr std::uint64_t kReserveLead = 16 * 1024 * 1024;

// The stamp file of a destination: its extension replaced by "nsp.source".
std::filesystem::path stamp_path(const std::filesystem::path& dest);

// Renames `tmp` to `target`; when that fails while both exist and the target is no folder,
// removes the target and renames again. When `tmp` is gone, the target is never touched.
std::expected<void, base::IoError> replace_file(const std::filesystem::path& tmp,
                                                const std::filesystem::path& target);

}  // namespace nx::ncz
