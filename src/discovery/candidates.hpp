#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/detail/records.hpp"
#include "sysenv/env.hpp"

namespace discovery {

// The likely game folders, keys files and firmware dumps, found where the user's other
// emulators keep them. Only reads; never fails. Any thread (a blocking-pool job).
CandidatePaths find_candidates();

// The same search with the environment read through `env`.
CandidatePaths find_candidates(const sysenv::Lookup& env);

// Appends the path, as text, unless an equal text is already in the list.
void push_unique(std::vector<std::string>& list, const std::filesystem::path& path);

}  // namespace discovery
