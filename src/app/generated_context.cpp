#include "app/generated_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/build_config.hpp"

namespace app {

namespace {

// The window's background and the page's base colour (#161b26).
constexpr std::uint8_t background[4] = {22, 27, 38, 255};

// The icon's curved corners. Within each corner, the pixels furthest outside a circle of
// `corner_radius` become fully transparent (`corner_clear` of them) and the next `corner_soft`
// fade out along the curve, so the edge is smooth and every corner is the same shape.
constexpr int corner_radius = 7;
constexpr int corner_clear = 4;
constexpr int corner_soft = 19;

// The alpha of the top-left corner's pixels (corner_radius by corner_radius, row-major); the
// other corners mirror it.
std::vector<std::uint8_t> corner_alpha() {
  const int r = corner_radius;
  struct Pixel {
    double outside;
    int at;
  };
  std::vector<Pixel> pixels;
  for (int y = 0; y < r; ++y) {
    for (int x = 0; x < r; ++x) {
      const double dx = r - (x + 0.5);
      const double dy = r - (y + 0.5);
      pixels.push_back({std::sqrt(dx * dx + dy * dy) - r, y * r + x});
    }
  }
  std::stable_sort(pixels.begin(), pixels.end(),
                   [](const Pixel& a, const Pixel& b) { return a.outside > b.outside; });
  std::vector<std::uint8_t> alpha(static_cast<size_t>(r * r), 255);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int rank = static_cast<int>(i);
    if (rank < corner_clear) {
      alpha[static_cast<size_t>(pixels[i].at)] = 0;
    } else if (rank < corner_clear + corner_soft) {
      const int step = rank - corner_clear + 1;  // 1 .. corner_soft, more opaque inwards
      alpha[static_cast<size_t>(pixels[i].at)] =
          static_cast<std::uint8_t>(step * 255 / (corner_soft + 1));
    }
  }
  return alpha;
}

// A small icon in the application's colours: a dark square with curved corners, a row of five
// red lights at the top, a white board in the middle and a red-and-white kerb at the bottom.
std::vector<std::uint8_t> draw_icon(int size) {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
  auto paint = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const size_t at = static_cast<size_t>((y * size + x) * 4);
    rgba[at] = r;
    rgba[at + 1] = g;
    rgba[at + 2] = b;
  };
  const std::vector<std::uint8_t> corner = corner_alpha();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int cx = std::min(x, size - 1 - x);
      const int cy = std::min(y, size - 1 - y);
      const std::uint8_t alpha = cx < corner_radius && cy < corner_radius
                                     ? corner[static_cast<size_t>(cy * corner_radius + cx)]
                                     : 255;
      if (alpha == 0) continue;  // fully transparent pixels stay all zero
      rgba[static_cast<size_t>((y * size + x) * 4) + 3] = alpha;
      // The ground: the window's colour, a lighter navy band behind the lights.
      if (y < 10) {
        paint(x, y, 30, 37, 54);
      } else {
        paint(x, y, background[0], background[1], background[2]);
      }
      if (y >= 4 && y < 7 && x >= 5 && x < 27 && (x - 5) % 5 < 3) paint(x, y, 220, 40, 40);
      if (y >= 12 && y < 22 && x >= 9 && x < 23) paint(x, y, 240, 240, 240);
      if (y >= 24 && y < 27 && x >= 3 && x < 29) {
        if ((x / 4) % 2 == 0) {
          paint(x, y, 220, 40, 40);
        } else {
          paint(x, y, 240, 240, 240);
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

}  // namespace app
