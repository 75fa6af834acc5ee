#pragma once
#include <gtk/gtk.h>

#include "platform/window_definition.hpp"

namespace tamblin::platform::gtk {

// Builds a window from its definition around one content widget, and shows
// it when the definition asks for that. Settings that only exist on macOS
// (title-bar transparency, hidden title, first mouse, link preview) have no
// effect here: GTK keeps its own title bar.
GtkWindow* create_window(GtkApplication* application, const WindowDefinition& definition, GtkWidget* content);

}  // namespace tamblin::platform::gtk
