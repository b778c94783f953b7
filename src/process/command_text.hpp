#pragma once

#include <string>
#include <string_view>

#include "process/process.hpp"

namespace process {

// Any thread. The form in which a child command is written to the launcher log:
//   cd "<cwd>" && NAME="value" ... "<program>" "<arg>" ...
// The "cd" part only when a working folder is set; the added environment entries in ascending
// byte order of their names; every quoted text escaped as base::text::quote_debug does with
// QuoteStyle::Controls, so nothing that reaches the log can end or break a line. The SpawnSpec's
// own text is rendered as it stands: a secret must already be masked in the copy handed in
// (masked_copy).
std::string command_text(const process::SpawnSpec& spawn_spec);

// Any thread. A copy of `spawn_spec` whose arguments equal to `secret_arg` are replaced by
// `masked_arg`; `spawn_spec` itself (what the child receives) is not touched. An empty `secret_arg`
// masks nothing.
process::SpawnSpec masked_copy(const process::SpawnSpec& spawn_spec, std::string_view secret_arg,
                               std::string_view masked_arg);

}  // namespace process
