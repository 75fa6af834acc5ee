#include "platform/gtk/menu_focus.hpp"

#include <memory>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kWatched = "tamblin-menu-focus-watched";

struct Watch {
  GtkWindow* window;
  std::function<GtkWidget*()> page;
  guint pending = 0;
};

GtkWidget* find_descendant(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = find_descendant(child, type)) return found;
  return nullptr;
}

template <typename Visit>
void each_popover(GtkWidget* widget, const Visit& visit) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) visit(GTK_POPOVER(child));
    each_popover(child, visit);
  }
}

GtkWidget* menu_bar_of(GtkWindow* window) { return find_descendant(GTK_WIDGET(window), GTK_TYPE_POPOVER_MENU_BAR); }

bool a_menu_is_open(GtkWidget* bar) {
  bool open = false;
  each_popover(bar, [&open](GtkPopover* popover) { open = open || gtk_widget_get_visible(GTK_WIDGET(popover)); });
  return open;
}

void give_back(Watch& watch) {
  GtkWidget* bar = menu_bar_of(watch.window);
  if (!bar || a_menu_is_open(bar)) return;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(watch.window));
  if (focus && focus != bar && !gtk_widget_is_ancestor(focus, bar)) return;
  if (GtkWidget* page = watch.page()) gtk_widget_grab_focus(page);
}

// After the turn in which a menu closed: moving to the next title closes one
// menu and opens another, and the keyboard stays in the bar then.
void give_back_soon(Watch& watch) {
  if (watch.pending) return;
  watch.pending = g_idle_add_once(
      +[](gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        watch->pending = 0;
        give_back(*watch);
      },
      &watch);
}

// The bar and its menus are built once the window has its menu model; a
// bar built again gets its own watch.
void watch_bar(Watch& watch) {
  GtkWidget* bar = menu_bar_of(watch.window);
  if (!bar || g_object_get_data(G_OBJECT(bar), kWatched)) return;
  g_object_set_data(G_OBJECT(bar), kWatched, GINT_TO_POINTER(1));
  each_popover(bar, [&watch](GtkPopover* popover) {
    connect_signal<void(GtkPopover*)>(popover, "closed", [&watch](GtkPopover*) { give_back_soon(watch); });
  });
  // Escape on a title (where F10 puts the keyboard) leaves the bar.
  GtkEventController* keys = gtk_event_controller_key_new();
  connect_signal<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      keys, "key-pressed", [&watch, bar](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
        if (key != GDK_KEY_Escape || a_menu_is_open(bar)) return FALSE;
        give_back(watch);
        return TRUE;
      });
  gtk_widget_add_controller(bar, keys);
}

}  // namespace

void give_keyboard_back_from_menu_bar(GtkWindow* window, std::function<GtkWidget*()> page) {
  auto* watch = new Watch{window, std::move(page)};
  g_object_set_data_full(G_OBJECT(window), "tamblin-menu-focus", watch, +[](gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (watch->pending) g_source_remove(watch->pending);
    delete watch;
  });
  connect_signal<void(GtkWidget*)>(GTK_WIDGET(window), "map", [watch](GtkWidget*) { watch_bar(*watch); });
  connect_signal<void(GObject*, GParamSpec*)>(G_OBJECT(window), "notify::focus-widget", [watch](GObject*, GParamSpec*) {
    watch_bar(*watch);
    // The user works in the bar only in a window in front; GTK also moves
    // the focus back to a menu's title while the window is in the
    // background, which would leave the keyboard there when it comes back.
    if (!gtk_window_is_active(watch->window)) give_back_soon(*watch);
  });
}

bool keyboard_in_menu_bar_or_nowhere(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (!focus) return true;
  GtkWidget* bar = menu_bar_of(window);
  return bar && (focus == bar || gtk_widget_is_ancestor(focus, bar));
}

}  // namespace tamblin::platform::gtk
