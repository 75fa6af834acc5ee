#pragma once
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/menu.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

// Builds the menu model and the application actions behind it; own items
// report their id to the menu-event handlers.
ObjectRef<GMenu> build_menu_bar(GtkApplication* application, const MenuBar& menu, GtkApp& app);

// "CmdOrCtrl+Shift+R" -> "<Primary><Shift>r"; empty when not understood.
std::string gtk_accelerator(std::string_view accelerator);

}  // namespace tamblin::platform::gtk
