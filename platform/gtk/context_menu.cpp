/*
 * Rewrites the engine's context menu each time it is about to open. A handler on the view's signal
 * first removes stock items by their action, then puts a browser item in front when the pointer is
 * over a web link, and last clears separators that no longer separate anything. The rules are a
 * heap copy owned by the signal connection, while the spelling setting is read from the web
 * context at each opening.
 */
#include "platform/gtk/context_menu.hpp"

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

// Items without a case here, such as copy, paste and the separators, are kept, so an action the
// engine adds later shows up until it is listed.
bool left_out(WebKitContextMenuAction action, bool inspector, bool spelling) {
  switch (action) {
    // The engine offers guesses for a word under the pointer even with
    // checking off; off means none.
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return !spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    // The link opens in the browser instead of over the chat.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return !inspector;
    default:
      return false;
  }
}

// Only web addresses leave for the browser from here.
bool opens_outside(const char* uri) {
  // A mailto: or file: link fails the prefix test and gets no browser item; null, which stands for
  // no link, gives false too.
  return uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"));
}

// Separators left at either end or doubled by the removals go too.
void tidy_separators(WebKitContextMenu* menu) {
  // Starting as true makes a leading separator count as doubled. Separator, Copy, separator,
  // separator, Paste, separator becomes Copy, separator, Paste, separator in the loop, and the
  // step after it drops the last one.
  bool previous_separator = true;
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && previous_separator) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    previous_separator = separator;
    ++i;
  }
  // At most one separator is left at the end by now. Testing n first keeps the unsigned n - 1 from
  // wrapping round on an empty menu.
  guint n = webkit_context_menu_get_n_items(menu);
  if (n && webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, n - 1)))
    webkit_context_menu_remove(menu, webkit_context_menu_last(menu));
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data) {
  const auto* rules = static_cast<const ContextMenuRules*>(data);
  bool spelling = webkit_web_context_get_spell_checking_enabled(webkit_web_view_get_context(view));
  // A removal shifts the next item into position i, so i advances only past items that stay.
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (left_out(webkit_context_menu_item_get_stock_action(item), rules->inspector, spelling))
      webkit_context_menu_remove(menu, item);
    else
      ++i;
  }
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (opens_outside(link) && rules->open_outside) {
    auto action = ObjectRef<GSimpleAction>::adopt(g_simple_action_new("open-link-in-browser", nullptr));
    // The address is copied because the item is chosen after this handler has returned, when the
    // hit test result's string may be gone.
    connect_signal<void(GSimpleAction*, GVariant*)>(
        action.get(), "activate",
        [open = rules->open_outside, url = std::string(link)](GSimpleAction*, GVariant*) { open(url); });
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()),
                                                                                _("Open Link in Browser"), nullptr));
  }
  tidy_separators(menu);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void trim_context_menus(WebKitWebView* view, ContextMenuRules rules) {
  // The connection's destroy callback frees the copied rules when the handler is disconnected or
  // the view goes.
  g_signal_connect_data(view, "context-menu", G_CALLBACK(on_context_menu), new ContextMenuRules(std::move(rules)),
                        [](gpointer data, GClosure*) { delete static_cast<ContextMenuRules*>(data); },
                        GConnectFlags{});
}

}  // namespace tamblin::platform::gtk
