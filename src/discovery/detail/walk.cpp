#include "discovery/detail/walk.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "discovery/detail/names.hpp"

namespace discovery {

namespace fs = std::filesystem;

namespace {

// Lists one folder, taking its packages into `found` and, when `depth` is 0, its subfolders into
// `work`. A listing error ends this folder's listing; what was found before it stays.
void list_folder(const fs::path& folder, int depth, std::vector<std::pair<fs::path, int>>& work,
                 std::vector<fs::path>& found) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path full = it->path();
    std::error_code stat_ec;
    const auto status = fs::status(full, stat_ec);
    if (!stat_ec && fs::is_directory(status)) {
      if (depth == 0) work.emplace_back(full, depth + 1);
      continue;
    }
    const std::string name = full.filename().native();
    if (has_extension(name, "nsp") || has_extension(name, "nsz")) found.push_back(full);
  }
}

}  // namespace

bool walk_order_less(const fs::path& a, const fs::path& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    const std::string_view ca = ia->native();
    const std::string_view cb = ib->native();
    // string_view compares through char_traits<char>, which orders bytes as unsigned values.
    if (const int c = ca.compare(cb); c != 0) return c < 0;
  }
  return ia == a.end() && ib != b.end();
}

std::vector<fs::path> walk_packages(const fs::path& dir) {
  std::vector<fs::path> found;
  // A NUL byte would cut the name short at the system call and list another folder.
  if (has_nul(dir.native())) return found;
  std::vector<std::pair<fs::path, int>> work{{dir, 0}};
  while (!work.empty()) {
    auto [folder, depth] = std::move(work.back());
    work.pop_back();
    list_folder(folder, depth, work, found);
  }
  std::ranges::stable_sort(found, walk_order_less);
  return found;
}

}  // namespace discovery
