#include "lib/detail/commands_mods.hpp"

#include "base/utf8.hpp"
#include "engine/mods.hpp"
#include "json/escape.hpp"
#include "lib/detail/args.hpp"
#include "paths/file_ops.hpp"

namespace lib::commands {

Answer list_mods(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  return engine::mods_json(engine::list_mods((*state)->paths));
}

Answer set_mod_enabled(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto name = arg_text(request, "name");
  if (!name) return std::unexpected(name.error());
  auto enabled = arg_bool(request, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  if (auto moved = engine::set_mod_enabled((*state)->paths, *name, *enabled); !moved) {
    return std::unexpected(moved.error());
  }
  return "null";
}

Answer mods_folder(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  const std::filesystem::path root = engine::enabled_mods_root((*state)->paths);
  (void)paths::create_dir_all(root);
  return json::quote(base::lossy_utf8(root.native()));
}

Answer open_folder(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto which = arg_text(request, "which");
  if (!which) return std::unexpected(which.error());

  const paths::DataLayout& layout = (*state)->paths;
  std::filesystem::path folder;
  if (*which == "mods") {
    folder = engine::enabled_mods_root(layout);
  } else if (*which == "logs") {
    folder = layout.logs_dir;
  } else if (*which == "data") {
    folder = layout.data_dir;
  } else {
    // The same text in both languages, on purpose: it has no catalogue row.
    return std::unexpected("cartella sconosciuta: " + *which);
  }
  if (auto made = paths::create_dir_all(folder); !made) return std::unexpected(made.error().text());
  if (auto opened = request.app.open_with_default_app(folder.native()); !opened) {
    return std::unexpected(opened.error());
  }
  return "null";
}

}  // namespace lib::commands
