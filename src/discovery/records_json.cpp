#include "discovery/records_json.hpp"

#include <nlohmann/json.hpp>

namespace discovery {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json candidate_value(const GameFileCandidate& c) {
  Json j = Json::object();
  j["path"] = c.path;
  j["fileName"] = c.fileName;
  j["container"] = c.container;
  j["titleId"] = c.titleId;
  j["kind"] = c.kind;
  j["version"] = c.version;
  j["displayVersion"] = optional_value(c.displayVersion);
  j["solid"] = c.solid;
  j["size"] = c.size;
  j["note"] = optional_value(c.note);
  return j;
}

Json optional_candidate(const std::optional<GameFileCandidate>& c) {
  return c ? candidate_value(*c) : Json(nullptr);
}

Json candidate_list(const std::vector<GameFileCandidate>& list) {
  Json j = Json::array();
  for (const auto& c : list)
    j.push_back(candidate_value(c));
  return j;
}

// Texts reaching the writer are valid UTF-8 (paths pass through lossy conversion), but a
// replacing writer keeps a stray byte from ever turning into an exception.
std::string compact(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string to_json(const GameFileCandidate& candidate) {
  return compact(candidate_value(candidate));
}

std::string to_json(const GameFolderScan& scan) {
  Json j = Json::object();
  j["folder"] = scan.folder;
  j["base"] = optional_candidate(scan.base);
  j["update"] = optional_candidate(scan.update);
  j["dlc"] = candidate_list(scan.dlc);
  j["others"] = candidate_list(scan.others);
  j["problems"] = scan.problems;
  return compact(j);
}

std::string to_json(const KeysReport& report) {
  Json j = Json::object();
  j["path"] = report.path;
  j["ok"] = report.ok;
  j["count"] = report.count;
  j["hasHeaderKey"] = report.hasHeaderKey;
  j["maxMasterKeyRevision"] = report.maxMasterKeyRevision;
  j["missingRequired"] = report.missingRequired;
  j["titleKeysPath"] = optional_value(report.titleKeysPath);
  j["titleKeysCount"] = optional_value(report.titleKeysCount);
  return compact(j);
}

std::string to_json(const FirmwareReport& report) {
  Json j = Json::object();
  j["path"] = report.path;
  j["ok"] = report.ok;
  j["ncaCount"] = report.ncaCount;
  j["versionHint"] = optional_value(report.versionHint);
  j["isZip"] = report.isZip;
  return compact(j);
}

std::string to_json(const CandidatePaths& paths) {
  Json j = Json::object();
  j["gameFolders"] = paths.gameFolders;
  j["keys"] = paths.keys;
  j["firmware"] = paths.firmware;
  return compact(j);
}

}  // namespace discovery
