#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "shell/detail/bridge_script.hpp"
#include "shell/detail/shell_impl.hpp"
#include "shell/detail/url_rules.hpp"

namespace shell {

namespace {

constexpr const char* handler_name = "quorvan";

// The page's pending request. It is answered once: the answer goes to the page through the
// shell's one queue as a call of the bridge's _answer, like the events, so the page sees answers
// and events in the order the queue holds them (WebKit's own message replies can overtake a
// script run after them). The message's own reply is given at the same time, empty. A request
// that is dropped without an answer answers an error, so no promise of the page waits for ever.
// An answer that comes after the page's web process has ended is for a page that is gone: the page
// loaded since then numbers its requests from 1 again, so the answer is not handed to it.
class PendingReply {
 public:
  // Main thread.
  PendingReply(Shell::Impl& impl, WebKitScriptMessageReply* reply, JSCContext* context,
               std::string id)
      : impl_(impl),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        id_(std::move(id)),
        page_(impl.page_generation) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!answered_) answer(reply_error("the command ended without an answer"));
  }

  // Any thread. Later answers are ignored.
  void answer(std::string text) {
    if (answered_.exchange(true)) return;
    // ASCII only, so no text of an answer can change the script around it.
    const std::vector<std::string> arguments = {id_, std::move(text)};
    std::string script = "window.__QUORVAN__&&window.__QUORVAN__._answer(" +
                         json::to_json(arguments, json::Style::Compact, json::Charset::Ascii) + ")";
    impl_.queue.push([&impl = impl_, reply = reply_, context = context_, page = page_,
                      script = std::move(script)] {
      if (impl.view != nullptr && impl.page_generation == page) {
        webkit_web_view_evaluate_javascript(impl.view, script.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
      JSCValue* value = jsc_value_new_null(context);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  Shell::Impl& impl_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string id_;
  const std::uint64_t page_;
  std::atomic<bool> answered_{false};
};

// A string property of the page's message object, or "" when it is missing or not a string.
std::string string_property(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message)) return {};
  JSCValue* value = jsc_value_object_get_property(message, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

void handle_message(Shell::Impl& impl, JSCValue* message, std::shared_ptr<PendingReply> reply) {
  const std::string kind = string_property(message, "kind");
  if (kind == "invoke") {
    if (!impl.hooks.invoke) return reply->answer(reply_error("no command handler"));
    impl.hooks.invoke(*impl.app, string_property(message, "command"),
                      string_property(message, "args"), [reply](contract::CommandResult result) {
                        reply->answer(result.ok ? reply_ok(result.text) : reply_error(result.text));
                      });
  } else if (kind == "window") {
    auto done = window_operation(impl, string_property(message, "op"));
    reply->answer(done ? reply_ok("null") : reply_error(done.error()));
  } else if (kind == "dialog") {
    show_open_dialog(impl, string_property(message, "options"),
                     [reply](std::string text) { reply->answer(std::move(text)); });
  } else if (kind == "open_url") {
    const std::string url = string_property(message, "url");
    if (!page_url_allowed(url, impl.context.open_url_patterns)) {
      return reply->answer(reply_error("opening this address is not allowed: " + url));
    }
    // Opened as the page gave it: a page's address never goes through the file-name path.
    auto opened = open_uri_as_is(impl, url);
    reply->answer(opened ? reply_ok("null") : reply_error(opened.error()));
  } else {
    reply->answer(reply_error("request not allowed: " + kind));
  }
}

// Every request of the page arrives here. Only the window's own page may ask: the view's main
// frame must show the application's origin (navigation elsewhere is refused, and the bridge
// script lives in the top frame only).
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  auto pending = std::make_shared<PendingReply>(impl, reply, jsc_value_get_context(message),
                                                string_property(message, "id"));
  const char* uri = impl.view ? webkit_web_view_get_uri(impl.view) : nullptr;
  if (uri == nullptr || !is_on_origin(uri, app_origin)) {
    pending->answer(reply_error("request refused: it does not come from the application's page"));
    return TRUE;
  }
  handle_message(impl, message, std::move(pending));
  return TRUE;
}

}  // namespace

void install_bridge(Shell::Impl& impl, WebKitUserContentManager* manager) {
  const std::string source(bridge_script);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // Connected before the channel exists, so no message can arrive unhandled.
  g_signal_connect(manager, "script-message-with-reply-received::quorvan",
                   G_CALLBACK(on_script_message), &impl);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                         nullptr);
}

}  // namespace shell
