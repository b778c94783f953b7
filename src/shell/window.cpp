#include <filesystem>
#include <optional>
#include <string>

#include "shell/detail/shell_impl.hpp"

namespace shell {

namespace {

void on_window_destroy(GtkWidget*, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  // Runs before the window's children go, so the web view is still there to be told.
  close_script_dialog(impl);
  // Events and answers that arrive from now on find no page and are dropped.
  impl.window = nullptr;
  impl.view = nullptr;
  impl.quitting = true;
  quit_loop(impl);
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    impl.last_press = {true, event->button, static_cast<int>(event->x_root),
                       static_cast<int>(event->y_root), event->time};
  }
  return FALSE;
}

GdkRGBA background(const WindowConfig& config) {
  return {config.background_rgba[0] / 255.0, config.background_rgba[1] / 255.0,
          config.background_rgba[2] / 255.0, config.background_rgba[3] / 255.0};
}

void set_icon(GtkWindow* window, const AppContext& context) {
  const auto size = static_cast<size_t>(context.icon_size);
  if (size == 0 || context.icon_rgba.size() != size * size * 4) return;
  GBytes* bytes = g_bytes_new(context.icon_rgba.data(), context.icon_rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, context.icon_size,
                                              context.icon_size, context.icon_size * 4);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

// WebKit holds its folders as Unicode text, converted from the file name it is given: a name it
// cannot convert becomes the empty text, and WebKit then writes "WebKitCache" and a folder named
// after the program into the working directory. So a folder whose name does not come back
// unchanged from GLib's conversion is not handed to WebKit.
bool webkit_can_name(const std::filesystem::path& folder) {
  const std::string& bytes = folder.native();
  if (!folder.is_absolute() ||
      !g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
    return false;
  gchar* text = g_filename_to_utf8(bytes.c_str(), -1, nullptr, nullptr, nullptr);
  const bool same = text != nullptr && bytes == text;
  g_free(text);
  return same;
}

WebKitWebsiteDataManager* website_data_manager(Shell::Impl& impl) {
  std::optional<std::filesystem::path> folder;
  if (impl.hooks.website_data_dir) folder = impl.hooks.website_data_dir();
  // The page keeps nothing in the browser's storage, so website data in memory loses nothing; it
  // is what a folder WebKit cannot name gets, rather than files elsewhere.
  if (!folder || !webkit_can_name(*folder)) return webkit_website_data_manager_new_ephemeral();
  const std::string data = (*folder / "data").string();
  const std::string cache = (*folder / "cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                  "base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

}  // namespace

void create_window(Shell::Impl& impl) {
  const WindowConfig& config = impl.context.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  impl.window = GTK_WINDOW(window);
  gtk_window_set_title(impl.window, config.title.c_str());
  gtk_window_set_default_size(impl.window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(impl.window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (config.center) gtk_window_set_position(impl.window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(impl.window, config.decorations);
  set_icon(impl.window, impl.context);

  // The window shows the application's background colour until the page paints.
  const GdkRGBA colour = background(config);
  gchar* colour_text = gdk_rgba_to_string(&colour);
  const std::string css = std::string("window { background-color: ") + colour_text + "; }";
  g_free(colour_text);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);

  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &impl);
  gtk_widget_show(window);
}

void create_web_view(Shell::Impl& impl) {
  WebKitWebsiteDataManager* data = website_data_manager(impl);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  install_app_scheme(impl, context);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(impl, manager);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_object_unref(context);
  impl.view = WEBKIT_WEB_VIEW(view);

  WebKitSettings* settings = webkit_web_view_get_settings(impl.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              impl.options.page_console_to_stdout);

  const GdkRGBA colour = background(impl.context.window);
  webkit_web_view_set_background_color(impl.view, &colour);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &impl);
  install_navigation_rules(impl);
  install_script_dialogs(impl);
  install_web_process_watch(impl);

  gtk_container_add(GTK_CONTAINER(impl.window), view);
  gtk_widget_show(view);
  gtk_widget_grab_focus(view);
  load_page(impl);
}

void load_page(Shell::Impl& impl) {
  const std::string url = std::string(app_origin) + "/" + impl.context.window.url;
  webkit_web_view_load_uri(impl.view, url.c_str());
}

std::expected<void, std::string> window_operation(Shell::Impl& impl, std::string_view op) {
  if (impl.window == nullptr) return std::unexpected("the window is closed");
  if (op == "minimize") {
    gtk_window_iconify(impl.window);
  } else if (op == "toggle_maximize") {
    if (gtk_window_is_maximized(impl.window)) {
      gtk_window_unmaximize(impl.window);
    } else {
      gtk_window_maximize(impl.window);
    }
  } else if (op == "close") {
    gtk_window_close(impl.window);
  } else if (op == "start_dragging") {
    if (!impl.last_press.valid) return std::unexpected("no pointer press to drag the window from");
    gtk_window_begin_move_drag(impl.window, static_cast<gint>(impl.last_press.button),
                               impl.last_press.x_root, impl.last_press.y_root,
                               impl.last_press.time);
  } else {
    return std::unexpected("window operation not allowed: " + std::string(op));
  }
  return {};
}

}  // namespace shell
