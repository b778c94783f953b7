#include "app/generated_context.hpp"

#include <cstdint>

#include "app/build_config.hpp"

namespace lib {

namespace {

// The window's background and the page's base colour (#161b26).
constexpr std::uint8_t background[4] = {22, 27, 38, 255};

// A small icon in the application's colours: a dark square with rounded corners, a row of five
// red lights at the top, a white board in the middle and a red-and-white kerb at the bottom.
std::vector<std::uint8_t> draw_icon(int size) {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
  auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const size_t at = static_cast<size_t>((y * size + x) * 4);
    rgba[at] = r;
    rgba[at + 1] = g;
    rgba[at + 2] = b;
    rgba[at + 3] = 255;
  };
  const int radius = 5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int dx = x < radius ? radius - x : (x >= size - radius ? x - (size - radius - 1) : 0);
      const int dy = y < radius ? radius - y : (y >= size - radius ? y - (size - radius - 1) : 0);
      if (dx * dx + dy * dy > radius * radius) continue;
      put(x, y, background[0], background[1], background[2]);
      if (y >= 4 && y < 7 && x >= 5 && x < 27 && (x - 5) % 5 < 3) put(x, y, 220, 40, 40);
      if (y >= 11 && y < 21 && x >= 9 && x < 23) put(x, y, 240, 240, 240);
      if (y >= 25 && y < 28 && x >= 3 && x < 29) {
        if ((x / 4) % 2 == 0) {
          put(x, y, 220, 40, 40);
        } else {
          put(x, y, 240, 240, 240);
        }
      }
    }
  }
  return rgba;
}

}  // namespace

shell::AppContext generated_context(std::span<const shell::EmbeddedFile> files,
                                    std::span<const std::string_view> script_hashes) {
  shell::AppContext context;
  context.product_name = "Quorvan";
  context.version = "0.1.0";
  context.identifier = "dev.quorvan.launcher";
  context.package_name = "quorvan-launcher";

  shell::WindowConfig& window = context.window;
  window.label = "main";
  window.url = "index.html";
  window.title = "Quorvan";
  window.width = 1280;
  window.height = 800;
  window.min_width = 1024;
  window.min_height = 640;
  window.center = true;
  window.decorations = false;
  for (int i = 0; i < 4; ++i)
    window.background_rgba[i] = background[i];

  context.csp = build_config::content_security_policy;
  context.script_hashes.assign(script_hashes.begin(), script_hashes.end());
  context.document_hashes["/index.html"] = {};
  context.files = files;

  // The DLSS licence, the Lumenforge project and the Corvalis network's web site.
  context.open_url_patterns = {
      "https://github.com/NVIDIA/DLSS/*",
      "https://github.com/lumenforge/lumenforge*",
      "https://corvalis.network/*",
  };

  context.icon_size = 32;
  context.icon_rgba = draw_icon(context.icon_size);
  return context;
}

}  // namespace lib
