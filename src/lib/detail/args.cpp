#include "lib/detail/args.hpp"

#include "json/decode.hpp"
#include "lib/state_registry.hpp"
#include "settings/settings_json.hpp"

namespace lib {

std::string invalid_arg_text(const Request& request, std::string_view key,
                             std::string_view reader_message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += request.command;
  text += "`: ";
  text += reader_message;
  return text;
}

std::string invalid_type_text(const json::Value& found, std::string_view expected) {
  return json::invalid_type(found, expected).message;
}

std::expected<AppState*, std::string> arg_state(const Request& request) {
  AppState* state = registered_state();
  if (state == nullptr) {
    return std::unexpected("state not managed for field `state` on command `" +
                           std::string(request.command) + "`");
  }
  return state;
}

std::expected<const json::Value*, std::string> arg_value(const Request& request,
                                                         std::string_view key) {
  auto value = request.args.find(key);
  if (value && *value == nullptr) {
    return std::unexpected(
        invalid_arg_text(request, key, "missing required key " + std::string(key)));
  }
  return value;
}

std::expected<const json::Value*, std::string> arg_optional_value(const Request& request,
                                                                  std::string_view key) {
  auto value = request.args.find(key);
  if (value && *value != nullptr && (*value)->is_null()) return nullptr;
  return value;
}

std::expected<std::string, std::string> arg_text(const Request& request, std::string_view key) {
  auto value = arg_value(request, key);
  if (!value) return std::unexpected(value.error());
  if ((*value)->kind != json::Value::Kind::String) {
    return std::unexpected(invalid_arg_text(request, key, invalid_type_text(**value, "a string")));
  }
  return (*value)->text;
}

std::expected<bool, std::string> arg_bool(const Request& request, std::string_view key) {
  auto value = arg_value(request, key);
  if (!value) return std::unexpected(value.error());
  if ((*value)->kind != json::Value::Kind::Bool) {
    return std::unexpected(invalid_arg_text(request, key, invalid_type_text(**value, "a boolean")));
  }
  return (*value)->boolean;
}

std::expected<std::uint64_t, std::string> arg_unsigned(const Request& request,
                                                       std::string_view key) {
  auto value = arg_value(request, key);
  if (!value) return std::unexpected(value.error());
  auto number = json::read_unsigned(**value, UINT64_MAX, "u64");
  if (!number) return std::unexpected(invalid_arg_text(request, key, number.error().message));
  return *number;
}

std::expected<settings::Engine, std::string> arg_engine(const Request& request,
                                                        std::string_view key) {
  auto value = arg_value(request, key);
  if (!value) return std::unexpected(value.error());
  auto engine = settings::engine_from_value(**value);
  if (!engine) return std::unexpected(invalid_arg_text(request, key, engine.error()));
  return *engine;
}

std::expected<settings::Settings, std::string> arg_settings(const Request& request,
                                                            std::string_view key) {
  auto value = arg_value(request, key);
  if (!value) return std::unexpected(value.error());
  auto record = settings::from_value(**value);
  if (!record) return std::unexpected(invalid_arg_text(request, key, record.error()));
  return std::move(*record);
}

}  // namespace lib
