#include "platform/gtk/portal.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

#include <vector>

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

namespace {

constexpr const char* kExportKey = "tamblin-exported-handle";

// One export of a Wayland window, shared by the dialogs over it; it lives on
// the surface and is undone when the last of them is done.
struct WaylandExport {
  int users = 0;
  bool answered = false;
  std::string handle;
  std::vector<std::function<void(const std::string&)>> waiting;
};

void exported(GdkToplevel* toplevel, const char* handle, gpointer) {
  auto* shared = static_cast<WaylandExport*>(g_object_get_data(G_OBJECT(toplevel), kExportKey));
  if (!shared) return;
  shared->answered = true;
  shared->handle = handle && *handle ? std::string("wayland:") + handle : "";
  auto waiting = std::move(shared->waiting);
  for (auto& ready : waiting) ready(shared->handle);
}

GdkSurface* surface_of(GtkWidget* inside) {
  GtkRoot* root = inside ? gtk_widget_get_root(inside) : nullptr;
  return root && GTK_IS_WINDOW(root) ? gtk_native_get_surface(GTK_NATIVE(root)) : nullptr;
}

}  // namespace

std::unique_ptr<ParentWindow> ParentWindow::ask(GtkWidget* inside, std::function<void(const std::string&)> ready) {
  std::unique_ptr<ParentWindow> parent(new ParentWindow());
  GdkSurface* surface = surface_of(inside);
  if (!surface || !GDK_IS_WAYLAND_TOPLEVEL(surface)) {
    ready(parent_handle(inside));
    return parent;
  }
  auto* shared = static_cast<WaylandExport*>(g_object_get_data(G_OBJECT(surface), kExportKey));
  if (!shared) {
    shared = new WaylandExport();
    g_object_set_data_full(G_OBJECT(surface), kExportKey, shared,
                           [](gpointer data) { delete static_cast<WaylandExport*>(data); });
    // Without the compositor's support for exported windows: unparented.
    if (!gdk_wayland_toplevel_export_handle(GDK_TOPLEVEL(surface), exported, nullptr, nullptr)) {
      g_object_set_data(G_OBJECT(surface), kExportKey, nullptr);
      ready("");
      return parent;
    }
  }
  shared->users++;
  parent->exported_ = GDK_SURFACE(g_object_ref(surface));
  if (shared->answered)
    ready(shared->handle);
  else
    shared->waiting.push_back(std::move(ready));
  return parent;
}

ParentWindow::~ParentWindow() {
  if (!exported_) return;
  auto* shared = static_cast<WaylandExport*>(g_object_get_data(G_OBJECT(exported_), kExportKey));
  if (shared && --shared->users == 0) {
    gdk_wayland_toplevel_unexport_handle(GDK_TOPLEVEL(exported_));
    g_object_set_data(G_OBJECT(exported_), kExportKey, nullptr);
  }
  g_object_unref(exported_);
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
