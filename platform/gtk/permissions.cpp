/*
 * Answers a web view's permission requests. on_request sorts a request into device kinds and has
 * decide_device_request weigh them against the document, the policy and the stored answers. Allow
 * and Deny are settled on the spot, while Ask opens a modal dialog and returns, leaving the
 * request open. The dialog's response then reaches settle, which stores a clear yes or no and
 * answers the request. Meanwhile a timer runs arm, which makes the buttons usable.
 */
#include "platform/gtk/permissions.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

// One request can name two kinds: a page asking for sound and picture together gives Microphone,
// then Camera. A media request for neither gives an empty list, and a type not recognised here
// gives Other.
std::vector<DeviceKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {DeviceKind::Clipboard};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {DeviceKind::Notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {DeviceKind::Location};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Sharing the screen is not offered.
    if (webkit_user_media_permission_is_for_display_device(media)) return {DeviceKind::Other};
    std::vector<DeviceKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(DeviceKind::Microphone);
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(DeviceKind::Camera);
    return kinds;
  }
  return {DeviceKind::Other};
}

// Joins the names for the log: the separator is added only once words holds something, so two
// kinds read as one name, " and ", then the other.
std::string kinds_in_words(const std::vector<DeviceKind>& kinds) {
  std::string words;
  for (DeviceKind kind : kinds) words += (words.empty() ? "" : " and ") + std::string(device_kind_name(kind));
  return words.empty() ? "nothing" : words;
}

}  // namespace

void PermissionPrompter::on_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                    const DocumentState& document) {
  std::vector<DeviceKind> kinds = kinds_of(request);
  DeviceDecision decision = decide_device_request(
      kinds, document, policy_,
      [this](const std::string& origin, std::string_view kind) { return store_.answer(origin, std::string(kind)); });
  switch (decision.answer) {
    case DeviceAnswer::Allow: webkit_permission_request_allow(request); return;
    // The kinds are moved away here, which is fine because this case returns; the log line below
    // is reached only by a denial, with the list intact.
    case DeviceAnswer::Ask: ask(view, request, decision, std::move(kinds)); return;
    case DeviceAnswer::Deny: break;
  }
  webkit_permission_request_deny(request);
  // The denial has already been given at this point. The rate limit affects only the log, so a
  // page that keeps asking cannot flood it.
  if (auto line = refused_line_.occur(RateLimitedLine::Clock::now()))
    std::fprintf(stderr, "%s (%s, from %s%s)\n", line->c_str(), kinds_in_words(kinds).c_str(),
                 decision.origin.empty() ? "no committed page" : decision.origin.c_str(),
                 document.load_pending ? " while another page loads" : "");
}

namespace {

// Key of the mark that settle leaves on a dialog and arm looks for.
constexpr char kSettled[] = "tamblin-settled";

// What an open prompt needs to finish its work after on_request has returned. The request is held
// by its own reference, while store points into the prompter, which must therefore outlive its
// open prompts.
struct PendingQuestion {
  PermissionAnswers* store;
  ObjectRef<WebKitPermissionRequest> request;
  std::string origin;
  std::vector<DeviceKind> kinds;
};

// Allow and Don't Allow are stored; any other response, such as closing the window, denies without
// storing.
void settle(const PendingQuestion& pending, GtkDialog* dialog, int response) {
  bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  bool allowed = response == GTK_RESPONSE_ACCEPT;
  // Closing the prompt is no answer: denied now, asked again next time.
  if (answered)
    for (DeviceKind kind : pending.kinds) {
      // Each kind is stored on its own, so one click for microphone and camera leaves two answers,
      // matching the lookup by origin and kind in on_request. The result is an error, a path to
      // report, or an empty value that needs no message.
      auto kept = pending.store->remember(pending.origin, std::string(device_kind_name(kind)), allowed);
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
  // Marked before the window is destroyed: arm's timer holds a reference, so the dialog object can
  // outlast its window, and the mark tells arm to leave it alone.
  g_object_set_data(G_OBJECT(dialog), kSettled, GINT_TO_POINTER(1));
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// The answers take effect only a moment after the prompt appears: until then
// its buttons are insensitive, so a key or a click meant for the page does
// not answer it.
gboolean arm(gpointer data) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkDialog* dialog = GTK_DIALOG(data);
  // The macro pair only switches compiler warnings, so returning between them leaves nothing
  // undone.
  if (g_object_get_data(G_OBJECT(dialog), kSettled)) return G_SOURCE_REMOVE;
  gtk_dialog_set_response_sensitive(dialog, GTK_RESPONSE_REJECT, TRUE);
  gtk_dialog_set_response_sensitive(dialog, GTK_RESPONSE_ACCEPT, TRUE);
  // Focus can move only now, since an insensitive button does not take it. It goes to the refusing
  // button, in line with the default response.
  if (GtkWidget* refuse = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_REJECT)) gtk_widget_grab_focus(refuse);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return G_SOURCE_REMOVE;
}

}  // namespace

void PermissionPrompter::ask(WebKitWebView* view, WebKitPermissionRequest* request, const DeviceDecision& decision,
                             std::vector<DeviceKind> kinds) {
  // A view that is in no window gives no usable root, and the dialog then opens without a parent.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             translated(device_question(decision.host, kinds)).c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), _("_Don't Allow"), GTK_RESPONSE_REJECT, _("_Allow"), GTK_RESPONSE_ACCEPT,
                         nullptr);
  // A stray Enter refuses, never grants for good.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  // Both buttons stay off until arm runs after kPromptArmDelay.
  gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT, FALSE);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT, FALSE);
  // Screen readers get the buttons' words once and without their mnemonic
  // marks (GTK 4.8 says the marked text, then the shown one), and the
  // question with the prompt.
  for (int response : {GTK_RESPONSE_REJECT, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // The label still has its mnemonic mark: "_Allow" becomes "Allow".
    std::string name = gtk_button_get_label(GTK_BUTTON(button));
    std::erase(name, '_');
    // A labelled-by relation takes precedence over a label property, so it is removed before the
    // plain name is set.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 translated(device_question(decision.host, kinds)).c_str(), -1);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), _("Permission Request"));
  // The extra reference keeps the request answerable after the signal handler has returned.
  PendingQuestion pending{&store_, ObjectRef<WebKitPermissionRequest>::ref(request), decision.origin,
                          std::move(kinds)};
  connect_signal<void(GtkDialog*, int)>(dialog, "response", [pending = std::move(pending)](GtkDialog* dialog, int response) {
    settle(pending, dialog, response);
  });
  // Held by the timer, so a prompt closed sooner is not touched after it went.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(kPromptArmDelay.count()), arm, g_object_ref(dialog),
                     g_object_unref);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tamblin::platform::gtk
