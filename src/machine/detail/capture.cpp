#include "machine/detail/capture.hpp"

#include "base/owned.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "process/process.hpp"

namespace machine {

std::optional<std::string> run_capture(const std::string& program,
                                       const std::vector<std::string>& args) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = program;
  spawn_spec.args = args;
  spawn_spec.search_path = true;
  spawn_spec.stdin_mode = process::Stdin::Null;
  spawn_spec.stdout_mode = process::Output::Pipe;
  // Discarded at the source, so a chatty tool can never stall on a full stderr pipe.
  spawn_spec.stderr_mode = process::Output::Null;
  auto child = process::spawn(spawn_spec);
  if (!child) return std::nullopt;
  std::string out;
  base::OwnedFd pipe = child->take_stdout();
  const bool read_ok = process::read_to_end(pipe.get(), out);
  pipe.reset();
  auto status = child->wait();
  if (!read_ok || !status || !status->success()) return std::nullopt;
  return std::string(base::text::trim_unicode_space(base::lossy_utf8(out)));
}

}  // namespace machine
