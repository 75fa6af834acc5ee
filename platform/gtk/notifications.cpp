#include "platform/gtk/notifications.hpp"

#include <gio/gdesktopappinfo.h>

#include <cstdio>

#include "platform/device_requests.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kClickAction = "page-notification";

std::string desktop_id(std::uint64_t id) { return "page-" + std::to_string(id); }

}  // namespace

void choose_notification_service(const std::string& application_id) {
  if (g_getenv("GNOTIFICATION_BACKEND") || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) return;
  std::string entry = application_id + ".desktop";
  if (auto installed = ObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(entry.c_str()))) return;
  g_setenv("GNOTIFICATION_BACKEND", "freedesktop", TRUE);
}

PageNotifications::PageNotifications(GApplication* application, std::string icon_name,
                                     std::function<void()> bring_forward, DeviceRequestPolicy service_pages)
    : application_(application),
      icon_name_(std::move(icon_name)),
      bring_forward_(std::move(bring_forward)),
      service_pages_(std::move(service_pages)) {
  // The desktop activates this action, with the notification's id, when the
  // user clicks it (also after the window was hidden).
  action_ = ObjectRef<GSimpleAction>::adopt(g_simple_action_new(kClickAction, G_VARIANT_TYPE_UINT64));
  connect_signal<void(GSimpleAction*, GVariant*)>(action_.get(), "activate", [this](GSimpleAction*, GVariant* id) {
    if (id) clicked(g_variant_get_uint64(id));
  });
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_.get()));
}

PageNotifications::~PageNotifications() {
  g_action_map_remove_action(G_ACTION_MAP(application_), kClickAction);
  for (auto& [id, notification] : shown_) g_signal_handlers_disconnect_by_data(notification.get(), this);
}

gboolean PageNotifications::show(WebKitNotification* page_notification, const DocumentState& document) {
  // Handled either way: left to the engine, a dropped notice would be shown
  // by its own fallback.
  if (!rate_.admit(NoticeRateLimit::Clock::now())) {
    if (auto line = dropped_line_.occur(RateLimitedLine::Clock::now())) std::fprintf(stderr, "%s\n", line->c_str());
    return TRUE;
  }
  const std::uint64_t id = webkit_notification_get_id(page_notification);
  const char* title = webkit_notification_get_title(page_notification);
  const char* body = webkit_notification_get_body(page_notification);
  // The engine does not say which frame posted it: the main frame's
  // document answers for it, as for the permission it needed.
  const std::string& page = document.committed_url;
  std::string from_host;
  if (!service_pages_ || !service_pages_(page)) {
    from_host = page_host(page);
    if (from_host.empty()) from_host = _("unknown page");
  }
  PageNotice notice = page_notice(title ? title : "", body ? body : "", from_host, "Tamblin");
  auto notification = ObjectRef<GNotification>::adopt(g_notification_new(notice.title.c_str()));
  if (!notice.body.empty()) g_notification_set_body(notification.get(), notice.body.c_str());
  auto icon = ObjectRef<GIcon>::adopt(g_themed_icon_new(icon_name_.c_str()));
  g_notification_set_icon(notification.get(), icon.get());
  std::string action = std::string("app.") + kClickAction;
  g_notification_set_default_action_and_target_value(notification.get(), action.c_str(), g_variant_new_uint64(id));
  // Sent without waiting: with no notification service on the bus nothing is
  // shown and nothing else is held up.
  g_application_send_notification(application_, desktop_id(id).c_str(), notification.get());

  if (shown_.size() >= kMaxShown) forget(shown_.begin()->first);
  shown_[id] = ObjectRef<WebKitNotification>::ref(page_notification);
  // The page closed it (or it went with its page): it leaves the desktop too.
  g_signal_connect(page_notification, "closed", G_CALLBACK(+[](WebKitNotification* closed, gpointer self) {
                     static_cast<PageNotifications*>(self)->forget(webkit_notification_get_id(closed));
                   }),
                   this);
  return TRUE;
}

void PageNotifications::clicked(std::uint64_t id) {
  bring_forward_();
  auto it = shown_.find(id);
  if (it == shown_.end()) return;
  ObjectRef<WebKitNotification> notification = it->second;
  webkit_notification_clicked(notification.get());
}

void PageNotifications::forget(std::uint64_t id) {
  auto it = shown_.find(id);
  if (it == shown_.end()) return;
  ObjectRef<WebKitNotification> notification = std::move(it->second);
  shown_.erase(it);
  g_signal_handlers_disconnect_by_data(notification.get(), this);
  g_application_withdraw_notification(application_, desktop_id(id).c_str());
}

}  // namespace tamblin::platform::gtk
