#include <string>

#include "shell/detail/shell_impl.hpp"
#include "shell/detail/url_rules.hpp"

namespace shell {

namespace {

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

bool is_link_click(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) ==
         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

// The page may only ever show the application's own origin, in any frame. Links that ask for a
// new window, or are clicked with Ctrl or Shift held, go to the desktop's default application
// when they are web, mail or phone links; nothing else leaves the window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool with_modifier =
      (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;

  if (is_link_click(action) && (new_window || with_modifier) && link_opens_externally(uri)) {
    // The opener's failure has no one to report to: the page asked for nothing it awaits.
    (void)open_uri_as_is(impl, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!new_window && is_on_origin(uri, app_origin)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// No second web view is ever created.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

void install_navigation_rules(Shell::Impl& impl) {
  g_signal_connect(impl.view, "decide-policy", G_CALLBACK(on_decide_policy), &impl);
  g_signal_connect(impl.view, "create", G_CALLBACK(on_create), &impl);
}

}  // namespace shell
