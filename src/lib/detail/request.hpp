#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "json/value.hpp"

namespace lib {

// A command's JSON arguments (an object; any other value holds no arguments), readable only
// under the keys the command's row of the command table declares: the table's list is the whole
// of what a body can read, so the table, the page and the bodies cannot drift apart unseen.
class CommandArgs {
 public:
  // `declared` holds the keys in decoding order; empty places are unused. Both views and `args`
  // must outlive this object.
  CommandArgs(std::string_view command, std::span<const std::string_view> declared,
              const json::Value& args);

  // The value under `key`, or nullptr when the request has none. A key the table does not
  // declare is a fault of the body: it is refused with a text naming the command and the key,
  // which also goes to the launcher log. Any thread.
  [[nodiscard]] std::expected<const json::Value*, std::string> find(std::string_view key) const;

 private:
  std::string_view command_;
  std::span<const std::string_view> declared_;
  const json::Value& args_;
};

// One command request as a command's body sees it: the application handle, the command's name
// and its JSON arguments. The handle is the window seen through the request's AnswerGate: it
// lives while the body runs and in the threads the body starts through the runtime's hand-offs,
// which all hold it. Bodies read the arguments through the readers of lib/detail/args.hpp.
struct Request {
  contract::AppHandle& app;
  std::string_view command;
  CommandArgs args;
};

// What a command's body answers: its success value as compact JSON text, or the error's text.
using Answer = std::expected<std::string, std::string>;

}  // namespace lib
