#include "platform/gtk/portal.hpp"

#include <gdk/x11/gdkx.h>

namespace tamblin::platform::gtk::portal {

std::string parent_handle(GtkWidget* inside) {
  GtkRoot* root = inside ? gtk_widget_get_root(inside) : nullptr;
  GdkSurface* surface = root && GTK_IS_WINDOW(root) ? gtk_native_get_surface(GTK_NATIVE(root)) : nullptr;
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return "";
  char* handle = g_strdup_printf("x11:%lx", static_cast<unsigned long>(gdk_x11_surface_get_xid(surface)));
  std::string result(handle);
  g_free(handle);
  return result;
}

std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (sender.starts_with(':')) sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

std::string new_token() { return "tamblin" + std::to_string(g_random_int()); }

}  // namespace tamblin::platform::gtk::portal
