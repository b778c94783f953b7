#include "components/detail/tar_unpack.hpp"

#include <algorithm>
#include <deque>

#include "base/utf8.hpp"
#include "i18n/tr.hpp"
#include "process/at_exit.hpp"
#include "process/process.hpp"

namespace components {

namespace {

constexpr std::size_t kKeptLines = 6;

bool is_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  });
}

}  // namespace

std::string tar_failure_text(std::string_view stderr_bytes) {
  const std::string text = base::lossy_utf8(stderr_bytes);
  std::deque<std::string_view> kept;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (is_blank(line)) continue;
    kept.push_back(line);
    if (kept.size() > kKeptLines) kept.pop_front();
  }
  std::string joined;
  for (std::string_view line : kept) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

std::expected<void, std::string> unpack_with_tar(const std::filesystem::path& archive,
                                                 const std::filesystem::path& into) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = "tar";
  spawn_spec.search_path = true;
  // Paths go to tar as text; a name that is not UTF-8 arrives with replacement characters.
  spawn_spec.args = {"-xzf", base::lossy_utf8(archive.native()), "-C",
                     base::lossy_utf8(into.native())};
  spawn_spec.cwd = into;
  spawn_spec.stdin_mode = process::Stdin::Null;
  // Its own group holds the decompressor it starts too. Both end with the launcher, so that no
  // later start unpacks into the same staging folder beside them.
  spawn_spec.own_process_group = true;
  spawn_spec.ends_with_launcher = true;
  auto finished = process::run_to_end(std::move(spawn_spec));
  // The launcher's end killed it, or refused to start it: no failure of the archive.
  if (process::exit_begun() && (!finished || finished->status.signal)) {
    return std::unexpected(std::string(i18n::tr("Cancelled")));
  }
  if (!finished) return std::unexpected("tar: " + finished.error().text());
  if (!finished->status.success()) return std::unexpected(tar_failure_text(finished->err));
  return {};
}

}  // namespace components
