#include <libsoup/soup.h>

#include <string>

#include "shell/detail/csp.hpp"
#include "shell/detail/request_path.hpp"
#include "shell/detail/shell_impl.hpp"

namespace shell {

namespace {

std::string document_policy(const AppContext& context, const std::string& path) {
  static const std::vector<std::string> none;
  auto own = context.document_hashes.find(path);
  return html_csp(context.csp, context.script_hashes,
                  own == context.document_hashes.end() ? none : own->second);
}

// Answers a request on the application's origin from the embedded files. WebKit calls this on
// the main thread, where the answer is also finished.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path =
      resolve_request_path(raw_path ? raw_path : "",
                           [&](std::string_view key) { return impl.files.find(key) != nullptr; });
  const EmbeddedFile* file = impl.files.find(path);
  auto bytes = file ? expand(*file) : std::unexpected<std::string>("the page has no " + path);
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }

  const auto size = static_cast<gint64>(bytes->size());
  GBytes* body = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);

  const std::string type(content_type_for(path));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              std::string(app_origin).c_str());
  if (path.ends_with(".html")) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                document_policy(impl.context, path).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void install_app_scheme(Shell::Impl& impl, WebKitWebContext* context) {
  const std::string scheme(app_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_app_request, &impl, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
