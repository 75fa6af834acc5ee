// The keyboard goes back to the page when the menu bar lets it go. GTK
// leaves the focus on a menu's title after the menu closes (Escape, a click
// elsewhere, an item chosen with the pointer) and after F10, so the page's
// keys (Ctrl+F, Ctrl+P, typing) would go to the bar until the user clicks
// into the page.
#pragma once
#include <gtk/gtk.h>

#include <functional>

namespace tamblin::platform::gtk {

// `page` names the widget that takes the keyboard back (the page's view as
// it is then). Call once per window.
void give_keyboard_back_from_menu_bar(GtkWindow* window, std::function<GtkWidget*()> page);

// Whether the window's keyboard focus is nowhere or on its menu bar.
bool keyboard_in_menu_bar_or_nowhere(GtkWindow* window);

}  // namespace tamblin::platform::gtk
