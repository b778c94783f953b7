#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "json/value.hpp"

namespace lib {

// One command request as a command's body sees it: the application handle, the command's name
// and its JSON arguments (an object; any other value holds no arguments). The handle is the
// window seen through the request's AnswerGate: it lives while the body runs and in the threads
// the body starts through the runtime's hand-offs, which all hold it.
struct Request {
  contract::AppHandle& app;
  std::string_view command;
  const json::Value& args;
};

// What a command's body answers: its success value as compact JSON text, or the error's text.
using Answer = std::expected<std::string, std::string>;

}  // namespace lib
