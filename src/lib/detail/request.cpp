#include "lib/detail/request.hpp"

#include <algorithm>
#include <utility>

#include "logs/logs.hpp"

namespace lib {

CommandArgs::CommandArgs(std::string_view command, std::span<const std::string_view> declared,
                         const json::Value& args)
    : command_(command), declared_(declared), args_(args) {}

std::expected<const json::Value*, std::string> CommandArgs::find(std::string_view key) const {
  if (key.empty() || std::ranges::find(declared_, key) == declared_.end()) {
    std::string text = "command `";
    text += command_;
    text += "` reads argument `";
    text += key;
    text += "`, which the command table does not declare for it";
    logs::log_line(text);
    return std::unexpected(std::move(text));
  }
  return args_.find(key);
}

}  // namespace lib
