#pragma once

#include <string_view>

namespace shell {

// The page-side bridge (bridge.js), embedded at build time. The shell injects it into the top
// frame before the page's own scripts run.
extern const std::string_view bridge_script;

}  // namespace shell
