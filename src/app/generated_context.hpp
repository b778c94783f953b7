#pragma once

#include <span>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/embedded_file.hpp"

namespace app {

// The application context: identity, the window "main" on "index.html", the content security
// policy, the addresses the page may open, the embedded files and the window icon. Fixed when
// the launcher is built; cannot fail. Main thread, once at start-up.
shell::AppContext generated_context(std::span<const shell::EmbeddedFile> files,
                                    std::span<const std::string_view> script_hashes);

}  // namespace app
