// A page's Web Notifications as desktop notifications (GNotification: the
// portal inside a sandbox, else the desktop's notification service), with the
// app's icon. Clicking one brings the window forward and fires the page's
// click event. The pages that may show them are decided by the permission
// prompt; this carries them as text, says whose they are when they are not
// the service's, and drops a flood (see platform/page_notices.hpp).
#pragma once
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/app.hpp"
#include "platform/caller.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/page_notices.hpp"
#include "platform/rate_limited_line.hpp"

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
  // `service_pages` tells the service's pages, whose notices need no
  // origin; unset, every notice carries its page's host.
  PageNotifications(GApplication* application, std::string icon_name, std::function<void()> bring_forward,
                    DeviceRequestPolicy service_pages);
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  // A web view's "show-notification", from the page whose main frame's
  // document is `document`; always handled.
  gboolean show(WebKitNotification* notification, const DocumentState& document);

  // A page keeps at most this many notifications on the desktop at a time;
  // older ones are withdrawn.
  static constexpr std::size_t kMaxShown = 32;

 private:
  void clicked(std::uint64_t id);
  void forget(std::uint64_t id);

  GApplication* application_;
  std::string icon_name_;
  std::function<void()> bring_forward_;
  DeviceRequestPolicy service_pages_;
  NoticeRateLimit rate_{kPageNoticesPerSecond};
  RateLimitedLine dropped_line_{"tamblin: dropped a page's notification: more than " +
                                    std::to_string(kPageNoticesPerSecond) + " a second",
                                std::chrono::seconds(1)};
  std::map<std::uint64_t, ObjectRef<WebKitNotification>> shown_;
  ObjectRef<GSimpleAction> action_;
};

}  // namespace tamblin::platform::gtk
