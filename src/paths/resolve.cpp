#include "paths/resolve.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/utf8.hpp"
#include "paths/locators.hpp"

namespace fs = std::filesystem;

namespace paths {
namespace {

// The development tree is recognised in the executable's folder or one of its 7 nearest ancestors.
constexpr int kDevRootTries = 8;

// The folder that holds the web page's backend project inside a development tree.
constexpr std::string_view kBackendProject = "backend";

std::optional<std::string> non_empty(const sysenv::Lookup& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The parent folder, or nothing at the top: "/" has no parent, and neither has the empty path (a
// single relative component's parent is the empty path, the working directory). A trailing "/"
// does not count as a component.
std::optional<fs::path> parent_of(fs::path path) {
  if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  if (!path.has_relative_path()) return std::nullopt;
  return path.parent_path();
}

// The components of a path with empty and "." ones dropped, so that "a//b/" and "a/b" compare
// equal.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> parts;
  bool first = true;
  for (const fs::path& part : path) {
    const std::string& text = part.native();
    if (text.empty() || (text == "." && !first)) continue;
    parts.push_back(text);
    first = false;
  }
  return parts;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return components(a) == components(b);
}

// The data directory; the engines are started in their own folders, so a relative answer is made
// absolute against the working directory here, naming the same folder.
fs::path data_directory(const sysenv::Lookup& env) {
  fs::path dir;
  if (std::optional<std::string> own = non_empty(env, "QUORVAN_DATA_DIR");
      own && base::is_valid_utf8(*own)) {
    dir = *own;
  } else if (std::optional<std::string> xdg = non_empty(env, "XDG_DATA_HOME");
             xdg && xdg->front() == '/') {
    dir = fs::path(*xdg) / "quorvan";
  } else {
    dir = fs::path(non_empty(env, "HOME").value_or("")) / ".local/share" / "quorvan";
  }
  if (dir.is_relative()) {
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    if (!ec) dir = std::move(absolute);
  }
  return dir;
}

std::optional<fs::path> development_root(const std::optional<fs::path>& exe_dir) {
  std::optional<fs::path> dir = exe_dir;
  for (int i = 0; i < kDevRootTries && dir; ++i) {
    if (regular_file_exists(*dir / "engine" / "upstream.json")) return dir;
    dir = parent_of(*dir);
  }
  return std::nullopt;
}

std::optional<fs::path> first_holding(const std::vector<fs::path>& candidates,
                                      std::string_view file) {
  for (const fs::path& dir : candidates) {
    if (regular_file_exists(dir / file)) return dir;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> current_exe() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

DataLayout resolve_paths(const std::optional<fs::path>& resource_dir) {
  return resolve_paths(resource_dir, sysenv::process, current_exe());
}

DataLayout resolve_paths(const std::optional<fs::path>& resource_dir, const sysenv::Lookup& env,
                         const std::optional<fs::path>& exe) {
  DataLayout layout = layout_for_data_dir(data_directory(env));

  const std::optional<fs::path> exe_dir = exe ? parent_of(*exe) : std::nullopt;
  const std::optional<fs::path> dev_root = development_root(exe_dir);

  std::vector<fs::path> base_dirs;
  if (resource_dir) base_dirs.push_back(*resource_dir);
  if (exe_dir && !(resource_dir && same_path(*resource_dir, *exe_dir))) {
    base_dirs.push_back(*exe_dir);
  }

  if (std::optional<std::string> own = non_empty(env, "QUORVAN_NATIVE_DIR")) {
    layout.native_roots = {fs::path(*own), native_engine_dir(layout)};
  } else {
    for (const fs::path& base : base_dirs)
      layout.native_roots.push_back(base / "engine" / "native");
    layout.native_roots.push_back(native_engine_dir(layout));
    if (dev_root) layout.native_roots.push_back(*dev_root / "out" / "native" / "linux-x64");
  }

  std::vector<fs::path> compat_candidates;
  for (const fs::path& base : base_dirs)
    compat_candidates.push_back(base / "engine" / "compat");
  if (dev_root) compat_candidates.push_back(*dev_root / "out" / "engine" / "linux-x64");
  if (exe_dir) compat_candidates.push_back(*exe_dir);
  layout.compat_engine_dir = first_holding(compat_candidates, "quorvan-engine");

  std::vector<fs::path> fonts;
  if (resource_dir) fonts.push_back(*resource_dir / "fonts" / "Archivo-Variable.ttf");
  if (dev_root) fonts.push_back(*dev_root / "apps/launcher/src/assets/fonts/Archivo-Variable.ttf");
  for (const fs::path& font : fonts) {
    if (regular_file_exists(font)) {
      layout.font_file = font;
      break;
    }
  }

  std::vector<fs::path> dlss_candidates;
  if (resource_dir) dlss_candidates.push_back(*resource_dir / "dlss-plugin");
  if (dev_root) {
    dlss_candidates.push_back(*dev_root / "apps" / "launcher" / kBackendProject / "resources" /
                              "dlss-plugin");
  }
  layout.dlss_plugin_src = first_holding(dlss_candidates, "lf_upscaler_dlss.cpp");

  return layout;
}

}  // namespace paths
