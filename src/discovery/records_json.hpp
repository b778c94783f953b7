#pragma once

#include <string>

#include "discovery/detail/records.hpp"

// Compact JSON forms of the discovery answers, keys in field order. Any thread.
namespace discovery {

std::string to_json(const GameFileCandidate& candidate);
std::string to_json(const GameFolderScan& scan);
std::string to_json(const KeysReport& report);
std::string to_json(const FirmwareReport& report);
std::string to_json(const CandidatePaths& paths);

}  // namespace discovery
