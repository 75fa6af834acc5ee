#pragma once
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/menu.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

// Where an own item sits in the built model, so that it can be changed in
// place while the menu is shown.
struct BuiltMenuItem {
  ObjectRef<GMenu> section;
  int position = 0;
  std::string action;  // without "app."
  std::string accel;
};

// Builds the menu model and the application actions behind it; own items
// report their id to the menu-event handlers.
ObjectRef<GMenu> build_menu_bar(GtkApplication* application, const MenuBar& menu, GtkApp& app);

// "CmdOrCtrl+Shift+R" -> "<Primary><Shift>r"; empty when not understood.
std::string gtk_accelerator(std::string_view accelerator);

}  // namespace tamblin::platform::gtk
