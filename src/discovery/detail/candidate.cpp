#include "discovery/detail/candidate.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "discovery/detail/names.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"

namespace discovery {

namespace fs = std::filesystem;
using nx::package::ContentKind;
using nx::package::PackageInfo;

namespace {

std::string title_id_text(std::uint64_t id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, id >>= 4)
    text[i] = kDigits[id & 0xF];
  return text;
}

std::string decimal(std::uint32_t value) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

const char* kind_text(ContentKind kind) {
  switch (kind) {
    case ContentKind::Application:
      return "base";
    case ContentKind::Patch:
      return "update";
    case ContentKind::AddOnContent:
      return "dlc";
    default:
      return "unknown";
  }
}

bool has_solid_entry(const PackageInfo& info) {
  return std::ranges::any_of(info.ncz_entries, &nx::package::NczEntryInfo::solid);
}

}  // namespace

std::optional<std::string> candidate_note(const PackageInfo& info) {
  if (info.kind == ContentKind::Patch && info.version != kTunedUpdateVersion) {
    const std::string version =
        info.display_version ? *info.display_version : "v" + decimal(info.version);
    return i18n::fill(i18n::tr("Version {version}: Quorvan is tuned for 4.0.1 (the Native "
                               "engine accepts only 3.0.4 and 4.0.1)"),
                      {{"version", version}});
  }
  if (has_solid_entry(info))
    return std::string(i18n::tr("Solid compression: converted to NSP once"));
  return std::nullopt;
}

GameFileCandidate make_candidate(const fs::path& path, const PackageInfo& info) {
  GameFileCandidate c;
  c.path = path_text(path);
  c.fileName = path_text(path.filename());
  c.container = info.is_nsz ? "nsz" : "nsp";
  c.titleId = info.title_id ? title_id_text(*info.title_id) : std::string();
  c.kind = kind_text(info.kind);
  c.version = info.version;
  c.displayVersion = info.display_version;
  c.solid = has_solid_entry(info);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  c.size = ec ? 0 : size;
  c.note = candidate_note(info);
  return c;
}

Placement placement_of(const PackageInfo& info) {
  if (!info.title_id) return Placement::Other;
  const std::uint64_t id = *info.title_id;
  const std::uint64_t base_id = id & ~std::uint64_t{0x1FFF};
  if (info.kind == ContentKind::Application && id == nx::package::kGameTitleId) {
    return Placement::Base;
  }
  if (info.kind == ContentKind::Patch && id == kGameUpdateTitleId) return Placement::Update;
  if (info.kind == ContentKind::AddOnContent && base_id == nx::package::kGameTitleId) {
    return Placement::Dlc;
  }
  return Placement::Other;
}

}  // namespace discovery
