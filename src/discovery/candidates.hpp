#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/records.hpp"

namespace discovery {

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
std::optional<std::string> process_env(std::string_view name);

// The likely game folders, keys files and firmware dumps, found where the user's other
// emulators keep them. Only reads; never fails. Any thread (a blocking-pool job).
CandidatePaths find_candidates();

// The same search with the environment read through `env`.
CandidatePaths find_candidates(const EnvLookup& env);

// Appends the path, as text, unless an equal text is already in the list.
void push_unique(std::vector<std::string>& list, const std::filesystem::path& path);

}  // namespace discovery
