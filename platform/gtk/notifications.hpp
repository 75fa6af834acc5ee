// A page's Web Notifications as desktop notifications (GNotification: the
// portal inside a sandbox, else the desktop's notification service), with the
// app's icon. Clicking one brings the window forward and fires the page's
// click event. The pages that may show them are decided by the existing
// permission prompt; this only carries them.
#pragma once
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

// Picks the desktop service notifications go to, before the first is sent.
// A desktop that takes them as org.gtk.Notifications (GNOME) refuses an app
// it knows no desktop entry of (an app folder never added to the menu), and
// says so only in a reply GLib drops: without an installed entry they go to
// the freedesktop service, which every notification server offers. Inside a
// sandbox the portal is used as before, and a choice made in the
// environment (GNOTIFICATION_BACKEND) stands.
void choose_notification_service(const std::string& application_id);

class PageNotifications {
 public:
  PageNotifications(GApplication* application, std::string icon_name, std::function<void()> bring_forward);
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  void attach(WebKitWebView* view);

  // A page keeps at most this many notifications on the desktop at a time;
  // older ones are withdrawn.
  static constexpr std::size_t kMaxShown = 32;

 private:
  gboolean show(WebKitNotification* notification);
  void clicked(std::uint64_t id);
  void forget(std::uint64_t id);

  GApplication* application_;
  std::string icon_name_;
  std::function<void()> bring_forward_;
  std::map<std::uint64_t, ObjectRef<WebKitNotification>> shown_;
  ObjectRef<GSimpleAction> action_;
};

}  // namespace tamblin::platform::gtk
