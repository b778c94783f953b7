#include "discovery/scan.hpp"

#include <unistd.h>

#include <system_error>

#include "base/file_io.hpp"
#include "discovery/detail/candidate.hpp"
#include "discovery/detail/names.hpp"
#include "discovery/detail/walk.hpp"
#include "i18n/tr.hpp"
#include "nx/error.hpp"
#include "nx/package.hpp"

namespace discovery {

namespace fs = std::filesystem;

namespace {

// Inspects one package. A pipe, socket or device named like a package is refused by a
// non-blocking open before the inspector could wait on it for ever.
nx::NxResult<nx::package::PackageInfo> inspect_package(const fs::path& path) {
  auto fd = base::open_regular_for_read(path);
  if (!fd) return std::unexpected(nx::NxError::io(std::move(fd.error())));
  ::close(*fd);
  return nx::package::inspect(path.native());
}

void place(GameFolderScan& scan, GameFileCandidate candidate, Placement placement) {
  switch (placement) {
    case Placement::Base:
      // The last base package in walk order wins.
      scan.base = std::move(candidate);
      break;
    case Placement::Update:
      // Only a strictly newer update replaces the one held, so among equals the first stays.
      if (!scan.update || candidate.version > scan.update->version) {
        scan.update = std::move(candidate);
      }
      break;
    case Placement::Dlc:
      scan.dlc.push_back(std::move(candidate));
      break;
    case Placement::Other:
      scan.others.push_back(std::move(candidate));
      break;
  }
}

bool is_directory(const std::string& path) {
  // A NUL byte would cut the path short at the system call and look at another folder.
  if (has_nul(path)) return false;
  std::error_code ec;
  return fs::is_directory(fs::status(fs::path(path), ec));
}

}  // namespace

std::expected<GameFolderScan, std::string> scan_game_folder(const std::string& path) {
  if (!is_directory(path)) {
    return std::unexpected(std::string(i18n::tr("The folder does not exist")));
  }
  GameFolderScan scan;
  scan.folder = path;
  for (const auto& package : walk_packages(fs::path(path))) {
    auto info = inspect_package(package);
    if (!info) {
      scan.problems.push_back(path_text(package) + ": " + info.error().text());
      continue;
    }
    place(scan, make_candidate(package, *info), placement_of(*info));
  }
  if (!scan.base) {
    scan.problems.emplace_back(i18n::tr("The base game (0100152000022000) is missing."));
  }
  if (!scan.update) {
    scan.problems.emplace_back(
        i18n::tr("The update (0100152000022800) is missing: 4.0.1 is needed."));
  }
  return scan;
}

}  // namespace discovery
