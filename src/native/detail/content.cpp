#include "native/detail/content.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "native/detail/sandbox.hpp"

namespace native {

namespace {

bool has_nsp_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 &&
         name.compare(dot + 1, std::string::npos, "nsp") == 0;
}

}  // namespace

std::vector<std::filesystem::path> list_dlc_files(const std::filesystem::path& home) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = content_dir(home) / "dlc";
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (has_nsp_extension(it->path().filename().string()))
      files.push_back(dir / it->path().filename());
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return files;
}

}  // namespace native
