#include "discovery/records_json.hpp"

#include "json/record.hpp"

namespace discovery {

// The answers are written only; the descriptions give their keys in field order. Texts that are
// not valid UTF-8 are written with U+FFFD, so a stray byte never makes an answer fail.

constexpr auto json_record(json::Tag<GameFileCandidate>) {
  using C = GameFileCandidate;
  return json::record<C>(
      "GameFileCandidate", json::Missing::Fail, json::Field{"path", &C::path},
      json::Field{"fileName", &C::fileName}, json::Field{"container", &C::container},
      json::Field{"titleId", &C::titleId}, json::Field{"kind", &C::kind},
      json::Field{"version", &C::version}, json::Field{"displayVersion", &C::displayVersion},
      json::Field{"solid", &C::solid}, json::Field{"size", &C::size},
      json::Field{"note", &C::note});
}

constexpr auto json_record(json::Tag<GameFolderScan>) {
  using S = GameFolderScan;
  return json::record<S>("GameFolderScan", json::Missing::Fail, json::Field{"folder", &S::folder},
                         json::Field{"base", &S::base}, json::Field{"update", &S::update},
                         json::Field{"dlc", &S::dlc}, json::Field{"others", &S::others},
                         json::Field{"problems", &S::problems});
}

constexpr auto json_record(json::Tag<KeysReport>) {
  using K = KeysReport;
  return json::record<K>("KeysReport", json::Missing::Fail, json::Field{"path", &K::path},
                         json::Field{"ok", &K::ok}, json::Field{"count", &K::count},
                         json::Field{"hasHeaderKey", &K::hasHeaderKey},
                         json::Field{"maxMasterKeyRevision", &K::maxMasterKeyRevision},
                         json::Field{"missingRequired", &K::missingRequired},
                         json::Field{"titleKeysPath", &K::titleKeysPath},
                         json::Field{"titleKeysCount", &K::titleKeysCount});
}

constexpr auto json_record(json::Tag<FirmwareReport>) {
  using F = FirmwareReport;
  return json::record<F>("FirmwareReport", json::Missing::Fail, json::Field{"path", &F::path},
                         json::Field{"ok", &F::ok}, json::Field{"ncaCount", &F::ncaCount},
                         json::Field{"versionHint", &F::versionHint},
                         json::Field{"isZip", &F::isZip});
}

constexpr auto json_record(json::Tag<CandidatePaths>) {
  using P = CandidatePaths;
  return json::record<P>("CandidatePaths", json::Missing::Fail,
                         json::Field{"gameFolders", &P::gameFolders}, json::Field{"keys", &P::keys},
                         json::Field{"firmware", &P::firmware});
}

std::string to_json(const GameFileCandidate& candidate) {
  return json::to_json(candidate, json::Style::Compact);
}

std::string to_json(const GameFolderScan& scan) {
  return json::to_json(scan, json::Style::Compact);
}

std::string to_json(const KeysReport& report) {
  return json::to_json(report, json::Style::Compact);
}

std::string to_json(const FirmwareReport& report) {
  return json::to_json(report, json::Style::Compact);
}

std::string to_json(const CandidatePaths& paths) {
  return json::to_json(paths, json::Style::Compact);
}

}  // namespace discovery
