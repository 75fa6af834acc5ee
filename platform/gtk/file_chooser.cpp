/*
 * Carries a page's file request from the web view to a dialog and brings the result back. One
 * shared Choice holds the request; it goes to a PortalChoice when the session bus can be reached,
 * otherwise straight to GTK's chooser, and a failed portal call passes the same Choice on to GTK.
 * A PortalChoice subscribes to the answer before it makes its call, and deletes itself once the
 * call has returned and the Choice is settled, or at once when the call fails. Whatever the route,
 * the result reaches the page through the Choice, whose settled flag lets only the first answer
 * through.
 */
#include "platform/gtk/file_chooser.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/translation.hpp"
#include "platform/gtk/portal.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
// Limits the wait for the call's reply, which only names the request object. The user may take
// longer: the choice itself arrives later as a signal, with no time limit here.
constexpr int kCallTimeoutMs = 10000;
constexpr guint32 kChosen = 0;  // the portal's response code for a choice

// One page request, answered once whichever way the answer comes.
class Choice {
 public:
  // Takes references to both objects, since the answer comes after choose_files has returned to
  // the engine.
  Choice(WebKitWebView* view, WebKitFileChooserRequest* request)
      : view_(ObjectRef<WebKitWebView>::ref(view)), request_(ObjectRef<WebKitFileChooserRequest>::ref(request)) {}
  ~Choice() {
    // When the last owner goes away without an answer, that counts as cancelling, so the page is
    // not left waiting.
    if (!settled_) webkit_file_chooser_request_cancel(request_.get());
  }
  Choice(const Choice&) = delete;
  Choice& operator=(const Choice&) = delete;

  WebKitWebView* view() const { return view_.get(); }
  WebKitFileChooserRequest* request() const { return request_.get(); }
  bool settled() const { return settled_; }

  // No paths (the user chose nothing) cancels.
  void answer(const std::vector<std::string>& paths) {
    if (settled_) return;
    // Set before the engine is called, so an answer made from within that call is ignored, and the
    // destructor does not cancel on top of it.
    settled_ = true;
    if (paths.empty()) {
      webkit_file_chooser_request_cancel(request_.get());
      return;
    }
    // The engine takes a null-terminated array. The pointers borrow from `paths`, which outlives
    // the call.
    std::vector<const char*> files;
    for (const std::string& path : paths) files.push_back(path.c_str());
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request_.get(), files.data());
  }

 private:
  ObjectRef<WebKitWebView> view_;
  ObjectRef<WebKitFileChooserRequest> request_;
  bool settled_ = false;
};

using Shared = std::shared_ptr<Choice>;

const char* title_for(WebKitFileChooserRequest* request) {
  return webkit_file_chooser_request_get_select_multiple(request) ? _("Select Files") : _("Select File");
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  // A view outside any window gives null, and GTK's chooser then opens without a parent.
  return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The page's accepted types, named for the chooser's filter list; null when
// the input accepts anything.
GtkFileFilter* accepted_filter(WebKitFileChooserRequest* request) {
  // The filter still belongs to the request, so callers must not release it.
  GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request);
  if (!filter) return nullptr;
  if (!gtk_file_filter_get_name(filter)) gtk_file_filter_set_name(filter, _("Accepted Files"));
  return filter;
}

// The local paths of the files chosen; files without one are left out.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // The list and each item come with a reference handed to the caller, hence adopt rather than
  // ref.
  auto files = ObjectRef<GListModel>::adopt(gtk_file_chooser_get_files(chooser));
  for (guint i = 0; i < g_list_model_get_n_items(files.get()); ++i) {
    auto file = ObjectRef<GFile>::adopt(G_FILE(g_list_model_get_item(files.get(), i)));
    if (char* path = g_file_get_path(file.get())) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

// GTK's own chooser, for desktops without the portal.
void choose_with_gtk(Shared choice) {
  WebKitFileChooserRequest* request = choice->request();
  // A native chooser belongs to whoever creates it, not to GTK, so this reference has to last
  // until the response handler drops it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title_for(request), window_of(choice->view()),
                                                              GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = accepted_filter(request)) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  // The handler becomes an owner of the Choice and keeps the request alive while the dialog is up.
  // `choice` is empty from here on.
  connect_signal<void(GtkNativeDialog*, int)>(
      chooser, "response", [choice = std::move(choice)](GtkNativeDialog* dialog, int response) {
        choice->answer(response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog))
                                                       : std::vector<std::string>{});
        // The chooser was made for this one answer; letting go of it ends
        // this handler's connection too.
        g_object_unref(dialog);
      });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Returns a floating variant, which the g_variant_new in ask() takes over.
GVariant* open_file_options(WebKitFileChooserRequest* request, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "multiple",
                        g_variant_new_boolean(webkit_file_chooser_request_get_select_multiple(request)));
  if (GtkFileFilter* filter = accepted_filter(request)) {
    // The page's types first and chosen; every file still one pick away.
    auto all = ObjectRef<GtkFileFilter>::adopt(gtk_file_filter_new());
    gtk_file_filter_set_name(all.get(), _("All Files"));
    gtk_file_filter_add_pattern(all.get(), "*");
    // Used twice below, in the list and as the current filter. Each container takes its own
    // reference to a sunk variant, so this one is dropped at the end. The second filter stays
    // floating and is taken over by the array.
    GVariant* accepted = g_variant_ref_sink(gtk_file_filter_to_gvariant(filter));
    GVariant* filters[] = {accepted, gtk_file_filter_to_gvariant(all.get())};
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_new_array(G_VARIANT_TYPE("(sa(us))"), filters, 2));
    g_variant_builder_add(&options, "{sv}", "current_filter", accepted);
    g_variant_unref(accepted);
  }
  return g_variant_builder_end(&options);
}

// Waits for the portal's answer on one request object, once.
class PortalChoice {
 public:
  PortalChoice(Shared choice, ObjectRef<GDBusConnection> bus) : choice_(std::move(choice)), bus_(std::move(bus)) {}
  ~PortalChoice() { stop_listening(); }

  static void start(Shared choice, ObjectRef<GDBusConnection> owned_bus) {
    // No one else owns this object: the callbacks get it as a bare pointer, and it is deleted in
    // on_asked or finish_if_done.
    auto* self = new PortalChoice(std::move(choice), std::move(owned_bus));
    // The chooser sits on the window: on Wayland once the window is exported.
    self->parent_ = portal::ParentWindow::ask(GTK_WIDGET(self->choice_->view()),
                                              [self](const std::string& handle) { self->ask(handle); });
  }

 private:
  void ask(const std::string& parent) {
    GDBusConnection* bus = bus_.get();
    std::string token = portal::new_token();
    // Subscribed before the call goes out, as the answer could otherwise arrive with no one
    // listening. The path can be known this early because it is built from the same token that is
    // sent as handle_token.
    listen(portal::request_path(bus, token));
    WebKitFileChooserRequest* request = choice_->request();
    g_dbus_connection_call(bus, portal::kName, portal::kPath, kFileChooser, "OpenFile",
                           g_variant_new("(ss@a{sv})", parent.c_str(), title_for(request),
                                         open_file_options(request, token)),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_asked, this);
  }

  void listen(const std::string& path) {
    // Drops an earlier subscription first, so at most one exists when the path changes.
    stop_listening();
    path_ = path;
    subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), portal::kName, portal::kRequest, "Response", path.c_str(), nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
  }
  void stop_listening() {
    // The signal's callback holds a bare pointer to this object, so no subscription may outlast
    // it. Zero means not listening, which lets this run more than once.
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    subscription_ = 0;
  }
  void finish_if_done() {
    // The reply and the answer can come in either order. If the answer is first, the object stays
    // for on_asked, since the pending call still points to it; if the reply is first, it stays for
    // the signal. Callers must not touch the object after this.
    if (replied_ && choice_->settled()) delete this;
  }

  // The call's reply: the request object, or an error when no portal (or no
  // file chooser in it) runs, which hands the choice to GTK.
  static void on_asked(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PortalChoice*>(data);
    self->replied_ = true;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
      g_debug("file chooser portal: %s; using GTK's chooser", error->message);
      g_error_free(error);
      self->stop_listening();
      // The answer may have come by signal even though the call failed; then no second dialog
      // opens.
      if (!self->choice_->settled()) choose_with_gtk(std::move(self->choice_));
      delete self;
      return;
    }
    const char* handle = nullptr;
    // `handle` borrows from the reply, so listen() has to copy the path before the reply is
    // released.
    g_variant_get(reply, "(&o)", &handle);
    // Older portals pick the path themselves.
    if (!self->choice_->settled() && self->path_ != handle) self->listen(handle);
    g_variant_unref(reply);
    self->finish_if_done();
  }

  static void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          gpointer data) {
    auto* self = static_cast<PortalChoice*>(data);
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    std::vector<std::string> paths;
    const char** uris = nullptr;
    // Any other response code leaves `paths` empty, which cancels. The lookup allocates only the
    // array; the strings belong to `results`, which is therefore released after the loop.
    if (response == kChosen && g_variant_lookup(results, "uris", "^a&s", &uris)) {
      for (const char** uri = uris; *uri; ++uri) {
        // A URI that names no local file gives null and is skipped. If that leaves nothing, the
        // request is cancelled.
        if (char* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
          paths.emplace_back(path);
          g_free(path);
        }
      }
      g_free(uris);
    }
    g_variant_unref(results);
    self->stop_listening();
    self->choice_->answer(paths);
    self->finish_if_done();
  }

  Shared choice_;
  ObjectRef<GDBusConnection> bus_;
  // Held until this object is deleted, and so for as long as the portal's answer is awaited.
  std::unique_ptr<portal::ParentWindow> parent_;
  std::string path_;
  guint subscription_ = 0;
  bool replied_ = false;
};

}  // namespace

gboolean choose_files(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  auto choice = std::make_shared<Choice>(view, request);
  // Without a session bus there is no portal to ask, and GTK's chooser takes over directly.
  if (auto bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)))
    PortalChoice::start(std::move(choice), std::move(bus));
  else
    choose_with_gtk(std::move(choice));
  // Tells the engine that the request is taken, so its default handler does not run; the answer
  // follows later through the Choice.
  return TRUE;
}

}  // namespace tamblin::platform::gtk
