#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "paths/data_layout.hpp"
#include "process/process.hpp"
#include "settings/settings.hpp"

namespace native {

// What the launch needs to start the Native runtime.
struct NativeLaunch {
  // engine/mk8d-engine in its engine folder, with the sandbox environment added to the
  // launcher's own; standard input from the null device, both outputs piped, killed when its
  // Child is dropped unwaited.
  process::SpawnSpec command;
  // The runtime's log file, which the performance monitor reads.
  std::filesystem::path log_file;
};

// Locates the runtime, checks the recompiled image, writes the launcher's eleven keys into
// lumenforge_overlay.ini (other pairs keep their order, lines without "=" are dropped), builds
// the command line and deletes the runtime's old log. Fails with the (translated) text for a
// missing runtime or image, or with the operating system's text when the overlay folder or file
// cannot be written; a failure before the write leaves the overlay file untouched. Any thread.
[[nodiscard]] std::expected<NativeLaunch, std::string> prepare_launch(
    const paths::DataLayout& layout, const settings::Settings& s);

}  // namespace native
