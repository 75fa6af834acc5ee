#pragma once
#include <gtk/gtk.h>

#include "platform/window_definition.hpp"

namespace tamblin::platform::gtk {

// Builds a window from its definition around one content widget, still
// hidden. Settings that only exist on macOS
// (title-bar transparency, hidden title, first mouse, link preview) have no
// effect here: GTK keeps its own title bar.
GtkWindow* create_window(GtkApplication* application, const WindowDefinition& definition, GtkWidget* content);

// Shows the window when its definition asks for that. A window draws the
// application's menu bar only if the bar was set before this.
void show_window(GtkWindow* window, const WindowDefinition& definition);

// Starts a move with the pointer where it is now; the press that asked for it
// may still be held, which is what the window manager expects.
void begin_move(GtkWindow* window);

void toggle_maximized(GtkWindow* window);

}  // namespace tamblin::platform::gtk
