#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace contract {

// What commands and workers see of the window. The desktop shell implements it; tests and the
// developer driver use their own implementations. Every method may be called from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Any thread. Queues the event `name` with its payload (compact JSON text) for the page.
  // Events reach the page in the order they were emitted.
  virtual void emit(std::string_view name, std::string payload_json) = 0;

  // Any thread. Opens a folder or a URL with the desktop's default application; on failure
  // answers the opener's own error text.
  virtual std::expected<void, std::string> open_with_default_app(std::string_view path_or_url) = 0;
};

}  // namespace contract
