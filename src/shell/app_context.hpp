#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "shell/embedded_file.hpp"

namespace shell {

// The window the shell opens, as the application describes it.
struct WindowConfig {
  std::string label;
  std::string url;  // relative to the application's origin, e.g. "index.html"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  bool decorations = true;
  std::uint8_t background_rgba[4] = {0, 0, 0, 255};
};

// The fixed description of the application that the shell needs before it opens anything.
// Built once at start-up and never changed.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  WindowConfig window;
  // The configured content security policy; HTML documents get it with their script hashes.
  std::string csp;
  // Hash sources ('sha256-...') allowed as scripts on every HTML document.
  std::vector<std::string> script_hashes;
  // Further hash sources per document path.
  std::map<std::string, std::vector<std::string>> document_hashes;
  // The page's files; the table must hold "/index.html".
  std::span<const EmbeddedFile> files;
  // The URL patterns the page may open with the default application ("*" matches any run).
  std::vector<std::string> open_url_patterns;
  // The window icon: icon_size x icon_size pixels, RGBA, rows top to bottom; empty for none.
  int icon_size = 0;
  std::vector<std::uint8_t> icon_rgba;
};

}  // namespace shell
