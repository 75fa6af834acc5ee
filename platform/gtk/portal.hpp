// Where the desktop's portals answer on the session bus, and the two things
// every portal request needs from its caller.
#pragma once
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

namespace tamblin::platform::gtk::portal {

inline constexpr const char* kName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The window a portal's dialog sits over, as "x11:<xid in hex>"; empty on
// other displays, which leaves it unnamed.
std::string parent_handle(GtkWidget* inside);

// The portal answers on a request object whose path it derives from our bus
// name and a token we pick, so the answer can be awaited before asking.
std::string request_path(GDBusConnection* bus, const std::string& token);

// A fresh token for one request.
std::string new_token();

}  // namespace tamblin::platform::gtk::portal
