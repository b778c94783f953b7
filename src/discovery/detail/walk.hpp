#pragma once

#include <filesystem>
#include <vector>

namespace discovery {

// The packages (extension nsp or nsz in any ASCII case) in `dir` and in its direct subfolders,
// in walk order: sorted component by component, each component compared as raw bytes. A folder
// that cannot be listed contributes nothing; an entry whose metadata cannot be read is judged by
// its name alone. Any thread.
std::vector<std::filesystem::path> walk_packages(const std::filesystem::path& dir);

// The walk order: true when `a` sorts before `b`, comparing the paths component by component
// and each component as raw bytes, so "A/x.nsp" sorts before "A b.nsp".
bool walk_order_less(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace discovery
