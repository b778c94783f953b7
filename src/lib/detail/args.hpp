#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "lib/app_state.hpp"
#include "lib/detail/request.hpp"
#include "settings/settings.hpp"

// Decoding of a command's arguments: the only way a body reads them. Each function answers the
// argument, or the command bridge's own error text, which names the command and the argument.
// A key that the command's row of the command table does not declare is refused (CommandArgs).
// Any thread.
namespace lib {

// The registered application state; fails while start-up has not registered it.
[[nodiscard]] std::expected<AppState*, std::string> arg_state(const Request& request);

// The JSON argument `key`, which must be a string.
[[nodiscard]] std::expected<std::string, std::string> arg_text(const Request& request,
                                                               std::string_view key);

// The JSON argument `key`, which must be true or false.
[[nodiscard]] std::expected<bool, std::string> arg_bool(const Request& request,
                                                        std::string_view key);

// The JSON argument `key`, which must be a whole number from 0 up.
[[nodiscard]] std::expected<std::uint64_t, std::string> arg_unsigned(const Request& request,
                                                                     std::string_view key);

// The JSON argument `key`, which must be one of the engine texts.
[[nodiscard]] std::expected<settings::Engine, std::string> arg_engine(const Request& request,
                                                                      std::string_view key);

// The JSON argument `key`, read as a settings record (an object or an array).
[[nodiscard]] std::expected<settings::Settings, std::string> arg_settings(const Request& request,
                                                                          std::string_view key);

// The JSON argument `key` as it was sent, for the bodies that read their own record types.
[[nodiscard]] std::expected<const json::Value*, std::string> arg_value(const Request& request,
                                                                       std::string_view key);

// The optional JSON argument `key`: nullptr when the key is missing or holds null.
[[nodiscard]] std::expected<const json::Value*, std::string> arg_optional_value(
    const Request& request, std::string_view key);

// The bridge's text for a JSON argument that the argument's reader refused.
std::string invalid_arg_text(const Request& request, std::string_view key,
                             std::string_view reader_message);

// The reader's text for a value of the wrong kind: "invalid type: <found>, expected <expected>".
std::string invalid_type_text(const json::Value& found, std::string_view expected);

}  // namespace lib
