#include <future>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "shell/detail/shell_impl.hpp"

namespace shell {

namespace {

// What commands and workers see of the window. Everything that touches WebKit or GTK is done
// on the main thread through the shell's one queue, so events keep their order.
class ShellAppHandle final : public contract::AppHandle {
 public:
  explicit ShellAppHandle(Shell::Impl& impl) : impl_(impl) {}

  void emit(std::string_view name, std::string payload_json) override {
    // The script is made by the JSON writer: the name and the payload text travel as JSON
    // strings (ASCII only), so no text of an event can change the script around them.
    const std::vector<std::string> arguments = {std::string(name), std::move(payload_json)};
    std::string script = "window.__QUORVAN__&&window.__QUORVAN__._event(" +
                         json::to_json(arguments, json::Style::Compact, json::Charset::Ascii) + ")";
    impl_.queue.push([&impl = impl_, script = std::move(script)] {
      if (impl.view == nullptr) return;
      webkit_web_view_evaluate_javascript(impl.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    });
  }

  std::expected<void, std::string> open_with_default_app(std::string_view path_or_url) override {
    if (g_main_context_is_owner(g_main_context_default())) {
      return shell::open_with_default_app(impl_, path_or_url);
    }
    auto promise = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto answer = promise->get_future();
    impl_.queue.push([&impl = impl_, target = std::string(path_or_url), promise] {
      promise->set_value(shell::open_with_default_app(impl, target));
    });
    return answer.get();
  }

 private:
  Shell::Impl& impl_;
};

// The URI the desktop opener is given: URIs as they are, folder and file paths as file: URIs.
std::expected<std::string, std::string> uri_for(std::string_view path_or_uri) {
  const std::string text(path_or_uri);
  if (!text.starts_with("/") && g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return text;
  }
  gchar* absolute = g_canonicalize_filename(text.c_str(), nullptr);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
  g_free(absolute);
  if (uri == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(message);
  }
  std::string result = uri;
  g_free(uri);
  return result;
}

std::expected<void, std::string> desktop_open(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> open_with_default_app(Shell::Impl& impl,
                                                       std::string_view path_or_uri) {
  auto uri = uri_for(path_or_uri);
  if (!uri) return std::unexpected(uri.error());
  return open_uri_as_is(impl, *uri);
}

std::expected<void, std::string> open_uri_as_is(Shell::Impl& impl, const std::string& uri) {
  return impl.options.open_uri ? impl.options.open_uri(uri) : desktop_open(uri);
}

std::unique_ptr<contract::AppHandle> make_app_handle(Shell::Impl& impl) {
  return std::make_unique<ShellAppHandle>(impl);
}

}  // namespace shell
