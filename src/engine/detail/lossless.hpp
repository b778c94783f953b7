#pragma once

#include <optional>
#include <string>

#include "paths/data_layout.hpp"
#include "settings/settings.hpp"
#include "sysenv/env.hpp"

namespace engine {

// When frame generation through Lossless Scaling is chosen, places Lossless.dll in
// compat_dir/lossless (copied only when the size differs, keeping its permission bits). Answers
// the warning for the launcher log and the page (translated), or nothing; the launch goes on
// either way. Any thread.
std::optional<std::string> prepare_lossless(const paths::DataLayout& layout,
                                            const settings::Settings& s,
                                            const sysenv::Lookup& env = sysenv::process);

}  // namespace engine
