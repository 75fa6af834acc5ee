/*
 * Gives desktop portal calls a string that names their parent window, and builds the paths and
 * tokens of their requests. The string is "x11:" or "wayland:" with a handle, or empty for no
 * parent. ParentWindow::ask passes it to a callback, at once or when the compositor answers. On
 * Wayland the handle is valid only while the window stays exported, so the caller keeps the
 * returned ParentWindow for as long as the dialog needs it. All ParentWindow objects over one
 * surface share a WaylandExport stored on that surface, and the last to go undoes the export.
 */
#include "platform/gtk/portal.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>
#include <wayland-client.h>

#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <vector>

namespace tamblin::platform::gtk::portal {

// Handles X11 only: window id 60817415 becomes "x11:3a00007", in hexadecimal. No widget, no window
// or another kind of surface gives an empty string.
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
// the surface and is undone when the last of them is done. GTK exports
// through the protocol's first version; where the compositor offers only the
// second (KWin), the export is ours (`ours`).
struct WaylandExport {
  // Number of living ParentWindow objects that rely on this export.
  int users = 0;
  // Kept apart from handle, because an empty handle is also a valid answer.
  bool answered = false;
  std::string handle;
  std::vector<std::function<void(const std::string&)>> waiting;
  zxdg_exported_v2* ours = nullptr;
  ~WaylandExport() {
    if (ours) zxdg_exported_v2_destroy(ours);
  }
};

// The second version's export, done in one round trip on a queue of our own
// so GTK's events are left alone. Empty when the compositor does not offer it.
std::string export_second_version(GdkSurface* surface, zxdg_exported_v2** exported) {
  // Objects made through the wrapper start out on the private queue. Setting the queue on the
  // display itself would divert GTK's events too.
  wl_display* display = gdk_wayland_display_get_wl_display(gdk_surface_get_display(surface));
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  zxdg_exporter_v2* exporter = nullptr;
  static const wl_registry_listener registry_listener = {
      .global =
          [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            if (g_strcmp0(interface, zxdg_exporter_v2_interface.name) == 0)
              *static_cast<zxdg_exporter_v2**>(data) =
                  static_cast<zxdg_exporter_v2*>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
          },
      .global_remove = [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry_add_listener(registry, &registry_listener, &exporter);
  // The first round trip brings the list of globals, during which the listener binds the exporter;
  // the second, below, brings the handle.
  wl_display_roundtrip_queue(display, queue);
  std::string handle;
  if (exporter) {
    *exported = zxdg_exporter_v2_export_toplevel(exporter, gdk_wayland_surface_get_wl_surface(surface));
    // Static because the exported object keeps a pointer to its listener and outlives this
    // function.
    static const zxdg_exported_v2_listener exported_listener = {
        .handle =
            [](void* data, zxdg_exported_v2*, const char* name) {
              if (data) *static_cast<std::string*>(data) = name;
            },
    };
    zxdg_exported_v2_add_listener(*exported, &exported_listener, &handle);
    wl_display_roundtrip_queue(display, queue);
    // Its one event is over; it stays, on GTK's queue, until destroyed.
    wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(*exported), nullptr);
    // A null queue means the display's default one. The move must come before the private queue is
    // destroyed, as no living object may still be attached to it.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(*exported), nullptr);
    zxdg_exporter_v2_destroy(exporter);
    if (handle.empty()) {
      zxdg_exported_v2_destroy(*exported);
      *exported = nullptr;
    }
  }
  // The registry and the wrapper belong to the private queue, so they go before it.
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
  return handle;
}

// GTK's answer to the export request. The state is looked up on the surface, so an answer that
// arrives after the export was undone finds nothing and is dropped.
void exported(GdkToplevel* toplevel, const char* handle, gpointer) {
  auto* shared = static_cast<WaylandExport*>(g_object_get_data(G_OBJECT(toplevel), kExportKey));
  if (!shared) return;
  // Set before the callbacks run, so an ask made from inside one of them is answered directly.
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

// The callback may run before this returns, so it cannot count on the caller already holding the
// result.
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
    // The surface owns the state: clearing this key, or the end of the surface, deletes it.
    g_object_set_data_full(G_OBJECT(surface), kExportKey, shared,
                           [](gpointer data) { delete static_cast<WaylandExport*>(data); });
    if (!gdk_wayland_toplevel_export_handle(GDK_TOPLEVEL(surface), exported, nullptr, nullptr)) {
      std::string handle = export_second_version(surface, &shared->ours);
      // Without the compositor's support for exported windows: unparented.
      if (handle.empty()) {
        // Deletes the state just made. As exported_ is still null, the returned object's
        // destructor has nothing to undo.
        g_object_set_data(G_OBJECT(surface), kExportKey, nullptr);
        ready("");
        return parent;
      }
      shared->answered = true;
      shared->handle = "wayland:" + handle;
    }
  }
  // With two dialogs over one window this reaches 2; the first to finish brings it to 1 and the
  // export stays for the other.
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
    // An export made through GTK is undone here; one of ours is destroyed by ~WaylandExport when
    // the key is cleared next.
    if (!shared->ours) gdk_wayland_toplevel_unexport_handle(GDK_TOPLEVEL(exported_));
    g_object_set_data(G_OBJECT(exported_), kExportKey, nullptr);
  }
  g_object_unref(exported_);
}

// Follows the portal's own rule for request paths, so the path is known before the call is made:
// sender ":1.42" with token "tamblin7" ends in "/request/1_42/tamblin7".
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (sender.starts_with(':')) sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

// Only letters and digits, as the token becomes an element of an object path.
std::string new_token() { return "tamblin" + std::to_string(g_random_int()); }

}  // namespace tamblin::platform::gtk::portal
