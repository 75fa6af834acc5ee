// Where the desktop's portals answer on the session bus, and the two things
// every portal request needs from its caller.
#pragma once
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace tamblin::platform::gtk::portal {

inline constexpr const char* kName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The window a portal's dialog sits over, as "x11:<xid in hex>"; empty on
// other displays, which leaves it unnamed.
std::string parent_handle(GtkWidget* inside);

// The same for any display: on X11 the handle is known at once; on Wayland
// the compositor exports the window first and answers with a handle, which
// is given as "wayland:<handle>" and stays valid while this object lives
// (one export per window, shared by every dialog open over it). Empty where
// neither works, which leaves the dialog unparented.
class ParentWindow {
 public:
  // `ready` is called once, possibly before this returns.
  static std::unique_ptr<ParentWindow> ask(GtkWidget* inside, std::function<void(const std::string&)> ready);
  ~ParentWindow();
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

 private:
  ParentWindow() = default;
  GdkSurface* exported_ = nullptr;  // a reference, while the export is ours to release
};

// The portal answers on a request object whose path it derives from our bus
// name and a token we pick, so the answer can be awaited before asking.
std::string request_path(GDBusConnection* bus, const std::string& token);

// A fresh token for one request.
std::string new_token();

}  // namespace tamblin::platform::gtk::portal
