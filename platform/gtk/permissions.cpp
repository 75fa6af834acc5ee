#include "platform/gtk/permissions.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

// scheme://host[:port] of an address; empty when it has no host.
std::string origin_of(const char* address) {
  if (!address) return {};
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string origin;
  if (const char* host = g_uri_get_host(uri); host && *host) {
    origin = std::string(g_uri_get_scheme(uri)) + "://" + host;
    if (g_uri_get_port(uri) > 0) origin += ":" + std::to_string(g_uri_get_port(uri));
  }
  g_uri_unref(uri);
  return origin;
}

std::string question(const std::string& origin, const std::vector<std::string>& kinds) {
  std::string host = origin.substr(origin.find("://") + 3);
  if (kinds.size() == 2) return fill(_("%s wants to use your microphone and camera."), {{host}});
  if (kinds[0] == "notifications") return fill(_("%s wants to show notifications."), {{host}});
  if (kinds[0] == "camera") return fill(_("%s wants to use your camera."), {{host}});
  return fill(_("%s wants to use your microphone."), {{host}});
}

}  // namespace

gboolean PermissionPrompter::on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
  auto* prompter = static_cast<PermissionPrompter*>(self);
  const char* address = webkit_web_view_get_uri(view);
  bool trusted = address && prompter->policy_ && prompter->policy_(address);
  std::string origin = origin_of(address);
  std::vector<std::string> kinds;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    kinds.push_back("notifications");
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back("microphone");
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back("camera");
  } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && trusted) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  if (!trusted || origin.empty() || kinds.empty()) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  bool all_allowed = true;
  for (const std::string& kind : kinds) {
    std::optional<bool> known = prompter->store_.answer(origin, kind);
    if (known == false) {
      webkit_permission_request_deny(request);
      return TRUE;
    }
    all_allowed = all_allowed && known == true;
  }
  if (all_allowed) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  prompter->ask(view, request, origin, std::move(kinds));
  return TRUE;
}

namespace {

struct PendingQuestion {
  PermissionAnswers* store;
  ObjectRef<WebKitPermissionRequest> request;
  std::string origin;
  std::vector<std::string> kinds;
};

void settle(const PendingQuestion& pending, GtkDialog* dialog, int response) {
  bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  bool allowed = response == GTK_RESPONSE_ACCEPT;
  // Closing the prompt is no answer: denied now, asked again next time.
  if (answered)
    for (const std::string& kind : pending.kinds) {
      auto kept = pending.store->remember(pending.origin, kind, allowed);
      if (!kept)
        std::fprintf(stderr, "tamblin: the answer is kept until quitting only: %s\n", kept.error().c_str());
      else if (*kept)
        std::fprintf(stderr, "tamblin: the stored answers could not be read and were moved to %s\n",
                     (*kept)->c_str());
    }
  if (allowed)
    webkit_permission_request_allow(pending.request.get());
  else
    webkit_permission_request_deny(pending.request.get());
  gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace

void PermissionPrompter::ask(WebKitWebView* view, WebKitPermissionRequest* request, const std::string& origin,
                             std::vector<std::string> kinds) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             question(origin, kinds).c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), _("_Don't Allow"), GTK_RESPONSE_REJECT, _("_Allow"), GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Screen readers get the buttons' words once and without their mnemonic
  // marks (GTK 4.8 says the marked text, then the shown one), and the
  // question with the prompt.
  for (int response : {GTK_RESPONSE_REJECT, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    std::string name = gtk_button_get_label(GTK_BUTTON(button));
    std::erase(name, '_');
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 question(origin, kinds).c_str(), -1);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), _("Permission Request"));
  PendingQuestion pending{&store_, ObjectRef<WebKitPermissionRequest>::ref(request), origin, std::move(kinds)};
  connect_signal<void(GtkDialog*, int)>(dialog, "response", [pending = std::move(pending)](GtkDialog* dialog, int response) {
    settle(pending, dialog, response);
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tamblin::platform::gtk
