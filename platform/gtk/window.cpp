/*
 * Builds GTK windows from a definition, shows them, and moves or maximizes them on request.
 * create_window comes first and applies the definition; show_window takes the same definition and
 * decides whether the window appears and asks for focus. Nothing is remembered here between calls:
 * the state lives in the GtkWindow passed in.
 */
#include "platform/gtk/window.hpp"

#include <cmath>
#include <cstdio>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {
namespace {

// Rounds to the nearest whole pixel, halves away from zero: 799.5 gives 800, where a bare cast
// would give 799.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

void paint_background(GtkWidget* window, const Color& c) {
  auto css = ObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  char rule[96];
  std::snprintf(rule, sizeof rule, "window { background-color: rgba(%d, %d, %d, %.3f); }", c.red, c.green, c.blue,
                c.alpha / 255.0);
  gtk_css_provider_load_from_data(css.get(), rule, -1);
  // Added to this window's own style context, so other windows keep their background. The context
  // takes its own reference, so css may let go when the function returns.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

GtkWindow* create_window(GtkApplication* application, const WindowDefinition& definition, GtkWidget* content) {
  GtkWidget* widget = gtk_application_window_new(application);
  GtkWindow* window = GTK_WINDOW(widget);
  if (definition.title) gtk_window_set_title(window, definition.title->c_str());
  gtk_window_set_default_size(window, pixels(definition.width), pixels(definition.height));
  // The minimum applies to the content, so the page never gets less room.
  if (definition.min_width || definition.min_height)
    gtk_widget_set_size_request(content, definition.min_width ? pixels(*definition.min_width) : -1,
                                definition.min_height ? pixels(*definition.min_height) : -1);
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  if (definition.background_color) paint_background(widget, *definition.background_color);
  gtk_window_set_child(window, content);
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);
  return window;
}

void show_window(GtkWindow* window, const WindowDefinition& definition) {
  if (!definition.visible) return;
  // Presenting also raises the window and asks for focus, so both flags must be set; otherwise it
  // is only made visible.
  if (definition.focus && definition.focusable)
    gtk_window_present(window);
  else
    gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
}

void begin_move(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // There is no surface until the window is realized, and a seat may lack a pointer; the request
  // is then dropped silently.
  if (!surface || !pointer || !GDK_IS_TOPLEVEL(surface)) return;
  double x = 0, y = 0;
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

// The window system applies the change later, so a second call made at once may still see the old
// state.
void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

}  // namespace tamblin::platform::gtk
