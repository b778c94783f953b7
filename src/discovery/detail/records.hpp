#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The answers of the four discovery commands, as plain records whose fields stand in the order
// of their JSON keys (records_json.hpp writes them).
namespace discovery {

// One package that the game folder scan inspected successfully.
struct GameFileCandidate {
  std::string path;
  std::string fileName;
  std::string container;  // "nsp" or "nsz"
  std::string titleId;    // 16 upper-case hex digits, or empty when the package has none
  std::string kind;       // "base", "update", "dlc" or "unknown"
  std::uint32_t version = 0;
  std::optional<std::string> displayVersion;
  bool solid = false;
  std::uint64_t size = 0;
  std::optional<std::string> note;
};

// The answer of scan_game_folder.
struct GameFolderScan {
  std::string folder;
  std::optional<GameFileCandidate> base;
  std::optional<GameFileCandidate> update;
  std::vector<GameFileCandidate> dlc;
  std::vector<GameFileCandidate> others;
  std::vector<std::string> problems;
};

// The answer of inspect_keys.
struct KeysReport {
  std::string path;
  bool ok = false;
  std::uint64_t count = 0;
  bool hasHeaderKey = false;
  std::uint32_t maxMasterKeyRevision = 0;
  std::vector<std::string> missingRequired;
  std::optional<std::string> titleKeysPath;
  std::optional<std::uint64_t> titleKeysCount;
};

// The answer of inspect_firmware.
struct FirmwareReport {
  std::string path;
  bool ok = false;
  std::uint64_t ncaCount = 0;
  std::optional<std::string> versionHint;
  bool isZip = false;
};

// The answer of find_candidates: each list holds a text at most once, in first-found order.
struct CandidatePaths {
  std::vector<std::string> gameFolders;
  std::vector<std::string> keys;
  std::vector<std::string> firmware;
};

}  // namespace discovery
