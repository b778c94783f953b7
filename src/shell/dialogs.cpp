#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "json/escape.hpp"
#include "json/parser.hpp"
#include "shell/detail/path_names.hpp"
#include "shell/detail/shell_impl.hpp"

namespace shell {

struct FileChooser {
  GtkFileChooserNative* native;
  std::function<void(std::string)> done;
};

namespace {

struct DialogOptions {
  bool directory = false;
  std::string title;
  std::string default_path;
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };
  std::vector<Filter> filters;
};

// The member `key` of `object` when it is of kind `kind`, else nullptr. Of a key given twice
// the last counts.
const json::Value* member_of_kind(const json::Value& object, std::string_view key,
                                  json::Value::Kind kind) {
  const json::Value* value = object.find_last(key);
  return value != nullptr && value->kind == kind ? value : nullptr;
}

// Reads the page's dialog options; fields of the wrong type are treated as absent, and a text
// that is not JSON as no options at all.
DialogOptions read_options(std::string_view text) {
  using Kind = json::Value::Kind;
  DialogOptions options;
  const auto value = json::parse(text);
  if (!value || value->kind != Kind::Object) return options;
  if (const auto* directory = member_of_kind(*value, "directory", Kind::Bool)) {
    options.directory = directory->boolean;
  }
  if (const auto* title = member_of_kind(*value, "title", Kind::String)) {
    options.title = title->text;
  }
  if (const auto* path = member_of_kind(*value, "defaultPath", Kind::String)) {
    options.default_path = path->text;
  }
  if (const auto* filters = member_of_kind(*value, "filters", Kind::Array)) {
    for (const json::Value& item : filters->items) {
      if (item.kind != Kind::Object) continue;
      DialogOptions::Filter filter;
      if (const auto* name = member_of_kind(item, "name", Kind::String)) filter.name = name->text;
      if (const auto* list = member_of_kind(item, "extensions", Kind::Array)) {
        for (const json::Value& extension : list->items) {
          if (extension.kind == Kind::String) filter.extensions.push_back(extension.text);
        }
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// The chooser opens in the folder of the page's current pick (a file of it selected), else in the
// home folder: left to itself, GTK opens on its "Recent" view, empty on a fresh system.
void start_at(GtkFileChooser* chooser, const std::string& default_path) {
  if (!default_path.empty()) {
    std::error_code ec;
    const std::filesystem::path path(default_path);
    if (std::filesystem::is_directory(path, ec)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
      return;
    }
    if (std::filesystem::exists(path, ec)) {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
      return;
    }
    if (std::filesystem::is_directory(path.parent_path(), ec)) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      return;
    }
  }
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
}

// Answers the page's request for a path with `reply` and lets the chooser go. Its response signal
// does not come again: the user answered, or the chooser was hidden (which emits none).
void finish_file_chooser(Shell::Impl& impl, std::string reply) {
  FileChooser* open = std::exchange(impl.file_chooser, nullptr);
  if (open == nullptr) return;
  open->done(std::move(reply));
  g_object_unref(open->native);
  delete open;
}

void on_file_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  std::string reply = reply_ok("null");
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // A path that is not valid UTF-8 is reported with U+FFFD in place of the bad bytes.
      reply = reply_ok(json::quote(filename));
      g_free(filename);
    }
  }
  finish_file_chooser(impl, std::move(reply));
}

// Answers the page's open alert or confirm and closes its box. The page's script waits until
// then; WebKit is told through webkit_script_dialog_close, as a dialog handled asynchronously must.
void finish_script_dialog(Shell::Impl& impl, bool accepted) {
  ScriptDialog* open = std::exchange(impl.script_dialog, nullptr);
  if (open == nullptr) return;
  if (open->confirm) webkit_script_dialog_confirm_set_confirmed(open->dialog, accepted);
  webkit_script_dialog_close(open->dialog);
  webkit_script_dialog_unref(open->dialog);
  gtk_widget_destroy(open->box);
  delete open;
}

void on_script_dialog_response(GtkDialog*, gint response, gpointer data) {
  finish_script_dialog(*static_cast<Shell::Impl*>(data), response == GTK_RESPONSE_OK);
}

// The box is shown without a nested main loop (no gtk_dialog_run): a quit signal or a closing
// window while it is open then finds the loop at its top level, answers the dialog and destroys
// the window in the normal order.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& impl = *static_cast<Shell::Impl*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  // A page shows one script dialog at a time; one still open is answered as cancelled.
  finish_script_dialog(impl, false);
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // OK is the default answer, as in a browser: Return accepts, Escape cancels.
  const char* message = webkit_script_dialog_get_message(dialog);
  GtkWidget* box = message_box(impl, impl.window, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                               confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                               message != nullptr ? message : "");
  impl.script_dialog = new ScriptDialog{webkit_script_dialog_ref(dialog), box, confirm};
  g_signal_connect(box, "response", G_CALLBACK(on_script_dialog_response), &impl);
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

// A long path in the label's text breaks after one of its slashes rather than inside a name (at a
// hyphen, say), and only where the line is too narrow for it; the text itself stays as it is, so
// what the user copies is the path. A name too long for any line breaks where it must, without the
// hyphen Pango would show there, which the name does not have.
void keep_path_names_whole(GtkLabel* label, std::string_view text) {
  const int longest = gtk_label_get_max_width_chars(label);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  for (const ByteRange& name :
       whole_path_names(text, longest > 0 ? static_cast<std::size_t>(longest) : text.size())) {
    PangoAttribute* whole = pango_attr_allow_breaks_new(FALSE);
    whole->start_index = static_cast<guint>(name.begin);
    whole->end_index = static_cast<guint>(name.end);
    pango_attr_list_insert(attributes, whole);
  }
  gtk_label_set_attributes(label, attributes);
  pango_attr_list_unref(attributes);
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
}

// The most a message box's text takes of the screen's height, in pixels. With it the box, its
// heading and its button fit on a 1024x640 screen, the smallest the window itself takes.
constexpr int kTallestText = 280;
constexpr int kTextToScrollBar = 8;

// Moves the explanation's `label` out of the message area `area` into a scrolled area in its
// place, kTallestText high, when the label would be taller: a longer text (one that names a path
// of thousands of bytes) scrolls inside the box rather than push the box, and its button, beyond
// the screen. A text that fits stays where it is and looks as it did (a scrolled area would make
// the box taller: it is never shorter than its scroll bar). The label itself stays as it was,
// selectable, so the user still copies the whole text.
void bound_text_height(GtkBox* area, GtkWidget* label) {
  // As wide as the label would be: its text wraps at its widest (max-width-chars).
  int width = 0;
  gtk_widget_get_preferred_width(label, nullptr, &width);
  int height = 0;
  gtk_widget_get_preferred_height_for_width(label, width, nullptr, &height);
  if (height <= kTallestText) return;
  gboolean expand = FALSE;
  gboolean fill = FALSE;
  guint padding = 0;
  GtkPackType pack_type = GTK_PACK_START;
  gtk_box_query_child_packing(area, label, &expand, &fill, &padding, &pack_type);
  int position = 0;
  gtk_container_child_get(GTK_CONTAINER(area), label, "position", &position, nullptr);
  // A viewport of its own, without the frame that one made by the scrolled area would draw.
  GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  // The label in focus is scrolled into view, as in a viewport the scrolled area makes.
  gtk_container_set_focus_vadjustment(GTK_CONTAINER(viewport),
                                      gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(viewport)));
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* window = GTK_SCROLLED_WINDOW(scrolled);
  gtk_scrolled_window_set_policy(window, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // A scroll bar always in view, rather than one shown only while the pointer moves over the
  // text: it tells that the text goes on below.
  gtk_scrolled_window_set_overlay_scrolling(window, FALSE);
  gtk_scrolled_window_set_propagate_natural_width(window, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(window, TRUE);
  gtk_scrolled_window_set_max_content_height(window, kTallestText);
  // Room between the text and the scroll bar beside it.
  gtk_widget_set_margin_end(label, kTextToScrollBar);
  g_object_ref(label);
  gtk_container_remove(GTK_CONTAINER(area), label);
  gtk_container_add(GTK_CONTAINER(viewport), label);
  g_object_unref(label);
  gtk_container_add(GTK_CONTAINER(scrolled), viewport);
  gtk_container_add(GTK_CONTAINER(area), scrolled);
  gtk_box_set_child_packing(area, scrolled, expand, fill, padding, pack_type);
  gtk_box_reorder_child(area, scrolled, position);
  gtk_widget_show(viewport);
  gtk_widget_show(scrolled);
}

}  // namespace

GtkWidget* message_box(const Shell::Impl& impl, GtkWindow* parent, GtkMessageType type,
                       GtkButtonsType buttons, std::string_view heading,
                       std::string_view explanation) {
  const auto flags = static_cast<GtkDialogFlags>(
      parent != nullptr ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT : GTK_DIALOG_MODAL);
  const std::string shown_heading = base::lossy_utf8(heading);
  GtkWidget* box =
      gtk_message_dialog_new(parent, flags, type, buttons, "%s", shown_heading.c_str());
  const std::string shown_explanation = base::lossy_utf8(explanation);
  if (!shown_explanation.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s",
                                             shown_explanation.c_str());
  }
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = labels; item != nullptr; item = item->next) {
    if (GTK_IS_LABEL(item->data)) gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
  }
  // The heading's label comes first, the explanation's second.
  if (!shown_explanation.empty() && g_list_length(labels) == 2 &&
      GTK_IS_LABEL(g_list_nth_data(labels, 1))) {
    keep_path_names_whole(GTK_LABEL(g_list_nth_data(labels, 1)), shown_explanation);
    bound_text_height(GTK_BOX(area), GTK_WIDGET(g_list_nth_data(labels, 1)));
  }
  g_list_free(labels);
  gtk_window_set_title(GTK_WINDOW(box), base::lossy_utf8(impl.context.window.title).c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK));
  return box;
}

void show_open_dialog(Shell::Impl& impl, std::string_view options_json,
                      std::function<void(std::string reply)> done) {
  // One chooser at a time. It is modal to the window, so a second request can only be one the
  // page sent before the chooser showed (a quick second press): it is answered as cancelled, and
  // the open chooser stays to answer the request that opened it.
  if (impl.file_chooser != nullptr) return done(reply_ok("null"));
  const DialogOptions options = read_options(options_json);
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      options.title.c_str(), impl.window,
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  start_at(chooser, options.default_path);
  // The window is its parent already; modal keeps the pointer and the keys away from the page
  // until the chooser has answered.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  impl.file_chooser = new FileChooser{native, std::move(done)};
  g_signal_connect(native, "response", G_CALLBACK(on_file_chooser_response), &impl);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void close_file_chooser(Shell::Impl& impl) {
  if (impl.file_chooser == nullptr) return;
  // Hidden first, so that it is gone from the screen (and lets go of the window it held modal)
  // before its request is answered.
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(impl.file_chooser->native));
  finish_file_chooser(impl, reply_ok("null"));
}

void close_script_dialog(Shell::Impl& impl) {
  finish_script_dialog(impl, false);
}

void install_script_dialogs(Shell::Impl& impl) {
  g_signal_connect(impl.view, "script-dialog", G_CALLBACK(on_script_dialog), &impl);
}

}  // namespace shell
