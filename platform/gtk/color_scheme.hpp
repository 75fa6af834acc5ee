// The desktop's light or dark preference, as the settings portal publishes it
// (org.freedesktop.appearance color-scheme), followed for as long as the
// application runs. GTK draws its widgets dark when the preference is dark,
// and the web engine reports it to pages as prefers-color-scheme.
#pragma once
#include <gio/gio.h>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

class DesktopColorScheme {
 public:
  // Reads the preference now (without waiting for the answer) and follows
  // its changes; does nothing without a session bus or a portal.
  DesktopColorScheme();
  ~DesktopColorScheme();
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

 private:
  ObjectRef<GDBusConnection> bus_;
  guint subscription_ = 0;
};

}  // namespace tamblin::platform::gtk
