#include "lib/detail/commands_discovery.hpp"

#include <utility>

#include "discovery/candidates.hpp"
#include "discovery/inspect.hpp"
#include "discovery/records_json.hpp"
#include "discovery/scan.hpp"
#include "lib/detail/args.hpp"
#include "lib/detail/task_runtime.hpp"

namespace lib::commands {

namespace {

// Runs `body` with the `path` text as one job on the blocking pool and answers its record as
// compact JSON, or its error text unchanged. The argument is decoded first, on the task thread,
// so a bad request never reaches the pool.
template <class Body>
Answer run_path_job(const Request& request, Body body) {
  auto path = arg_text(request, "path");
  if (!path) return std::unexpected(path.error());
  return run_blocking([path = std::move(*path), body]() -> Answer {
    auto record = body(path);
    if (!record) return std::unexpected(std::move(record.error()));
    return discovery::to_json(*record);
  });
}

}  // namespace

Answer find_candidates(const Request&) {
  return run_blocking([]() -> Answer { return discovery::to_json(discovery::find_candidates()); });
}

Answer scan_game_folder(const Request& request) {
  return run_path_job(request,
                      [](const std::string& path) { return discovery::scan_game_folder(path); });
}

Answer inspect_keys(const Request& request) {
  return run_path_job(request,
                      [](const std::string& path) { return discovery::inspect_keys(path); });
}

Answer inspect_firmware(const Request& request) {
  return run_path_job(request,
                      [](const std::string& path) { return discovery::inspect_firmware(path); });
}

}  // namespace lib::commands
