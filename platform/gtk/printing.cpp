/*
 * Prints a page through the desktop's print portal, or through GTK's dialog when there is no
 * session bus or the portal's first call fails. One heap object carries each portal print and
 * deletes itself when it ends. Its steps run from callbacks in a fixed order: the parent window's
 * handle, the PreparePrint call, the Response signal with the user's settings, the rendering to a
 * scratch PDF, and the Print call that passes the file on. The token from the Response joins that
 * last call to the dialog already answered.
 */
#include "platform/gtk/printing.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/portal.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kPrint = "org.freedesktop.portal.Print";
constexpr int kCallTimeoutMs = 10000;
constexpr guint32 kPrintChosen = 0;  // the portal's response code for "Print"

GtkWindow* window_of(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

std::string title_of(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  return title && *title ? title : "Tamblin";
}

GVariant* empty_options() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// GTK's own dialog, for desktops without the portal.
void print_with_gtk(WebKitWebView* view, WebKitPrintOperation* operation) {
  webkit_print_operation_run_dialog(operation, window_of(view));
}

// One print through the portal: PreparePrint shows the desktop's dialog and
// answers with the user's settings; the page is rendered to a PDF file with
// them, and Print hands the file to the portal.
class PortalPrint {
 public:
  PortalPrint(WebKitWebView* view, WebKitPrintOperation* operation, ObjectRef<GDBusConnection> bus)
      : view_(ObjectRef<WebKitWebView>::ref(view)),
        operation_(ObjectRef<WebKitPrintOperation>::ref(operation)),
        bus_(std::move(bus)) {}
  // A subscription still open here would deliver to a deleted object. pdf_ is empty until the
  // scratch file exists, so a print that never got that far unlinks nothing.
  ~PortalPrint() {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (!pdf_.empty()) unlink(pdf_.c_str());
  }

  static void start(WebKitWebView* view, WebKitPrintOperation* operation, ObjectRef<GDBusConnection> bus) {
    // The callback may run before ask() returns, while parent_ is still null. That works because
    // prepare() uses only parent_handle_ and its calls answer later from the main loop, so this
    // object is still there for the assignment.
    auto* self = new PortalPrint(view, operation, std::move(bus));
    // The dialog sits on the window: on Wayland once the window is exported.
    self->parent_ = portal::ParentWindow::ask(GTK_WIDGET(view), [self](const std::string& handle) {
      self->parent_handle_ = handle;
      self->prepare();
    });
  }

 private:
  void prepare() {
    auto* self = this;
    WebKitWebView* view = view_.get();
    WebKitPrintOperation* operation = operation_.get();
    std::string token = portal::new_token();
    // The same token goes into the match path here and into handle_token below; if they differed,
    // the Response would go unheard. Subscribing before the call leaves no gap in which a quick
    // answer could be missed.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        self->bus_.get(), portal::kName, portal::kRequest, "Response",
        portal::request_path(self->bus_.get(), token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepared, self,
        nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
    GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation);
    // `@a{sv}` takes a finished variant and plain `a{sv}` takes the builder. A null settings or
    // setup goes as an empty dictionary, since the call's signature has no optional arguments.
    g_dbus_connection_call(self->bus_.get(), portal::kName, portal::kPath, kPrint, "PreparePrint",
                           g_variant_new("(ss@a{sv}@a{sv}a{sv})", parent_handle_.c_str(),
                                         title_of(view).c_str(),
                                         settings ? gtk_print_settings_to_gvariant(settings) : empty_options(),
                                         setup ? gtk_page_setup_to_gvariant(setup) : empty_options(), &options),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_asked, self);
  }

  // No portal, or no print portal in it: GTK's dialog instead.
  static void on_asked(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PortalPrint*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    // The reply only names the request object. The user's choice arrives in on_prepared, so the
    // object lives on.
    if (reply) {
      g_variant_unref(reply);
      return;
    }
    g_debug("print portal: %s; using GTK's dialog", error->message);
    g_error_free(error);
    print_with_gtk(self->view_.get(), self->operation_.get());
    delete self;
  }

  static void on_prepared(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          gpointer data) {
    auto* self = static_cast<PortalPrint*>(data);
    // Clearing the id keeps the destructor from unsubscribing a second time.
    g_dbus_connection_signal_unsubscribe(self->bus_.get(), self->subscription_);
    self->subscription_ = 0;
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    // Any response but 0, such as 1 for a cancelled dialog, skips render() and ends the object
    // here. Once render() returns true, on_rendered ends it instead.
    bool printing = response == kPrintChosen && self->render(results);
    g_variant_unref(results);
    if (!printing) delete self;
  }

  // Renders the page to a scratch PDF with the user's settings; true when
  // rendering started.
  bool render(GVariant* results) {
    GVariant* settings_answer = g_variant_lookup_value(results, "settings", G_VARIANT_TYPE_VARDICT);
    GVariant* setup_answer = g_variant_lookup_value(results, "page-setup", G_VARIANT_TYPE_VARDICT);
    if (!g_variant_lookup(results, "token", "u", &token_)) token_ = 0;
    // Whatever the answer leaves out (or cannot be read) takes GTK's defaults.
    auto settings = ObjectRef<GtkPrintSettings>::adopt(
        settings_answer ? gtk_print_settings_new_from_gvariant(settings_answer) : nullptr);
    if (!settings) settings = ObjectRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
    auto setup = ObjectRef<GtkPageSetup>::adopt(setup_answer ? gtk_page_setup_new_from_gvariant(setup_answer) : nullptr);
    if (!setup) setup = ObjectRef<GtkPageSetup>::adopt(gtk_page_setup_new());
    if (settings_answer) g_variant_unref(settings_answer);
    if (setup_answer) g_variant_unref(setup_answer);

    char* path = nullptr;
    // Creates the file to reserve a unique name; the descriptor is not needed, as the print
    // operation writes to the file by its URI.
    int fd = g_file_open_tmp("tamblin-print-XXXXXX.pdf", &path, nullptr);
    if (fd < 0) return false;
    close(fd);
    pdf_ = path;
    g_free(path);
    char* uri = g_filename_to_uri(pdf_.c_str(), nullptr, nullptr);
    // Replaces whatever printer and output came back in the settings, so this pass only writes the
    // PDF; the user's other settings stay.
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    g_free(uri);
    webkit_print_operation_set_print_settings(operation_.get(), settings.get());
    webkit_print_operation_set_page_setup(operation_.get(), setup.get());
    g_signal_connect(operation_.get(), "failed", G_CALLBACK(on_failed), this);
    g_signal_connect(operation_.get(), "finished", G_CALLBACK(on_rendered), this);
    webkit_print_operation_print(operation_.get());
    return true;
  }

  // Only marks the failure: WebKit emits "finished" after "failed", so on_rendered still runs,
  // skips the Print call and deletes the object.
  static void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    g_debug("printing failed: %s", error ? error->message : "");
    static_cast<PortalPrint*>(data)->failed_ = true;
  }

  // The PDF is whole: the portal gets it to print, and the scratch file goes.
  static void on_rendered(WebKitPrintOperation* operation, gpointer data) {
    auto* self = static_cast<PortalPrint*>(data);
    // The operation can outlive this object when the caller holds it too, so the handlers must go
    // first.
    g_signal_handlers_disconnect_by_data(operation, self);
    int fd = self->failed_ ? -1 : open(self->pdf_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      auto fds = ObjectRef<GUnixFDList>::adopt(g_unix_fd_list_new());
      // The list keeps its own duplicate, so ours can be closed at once. The message carries only
      // the index, as its `h` argument.
      int index = g_unix_fd_list_append(fds.get(), fd, nullptr);
      close(fd);
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "token", g_variant_new_uint32(self->token_));
      g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(portal::new_token().c_str()));
      g_dbus_connection_call_with_unix_fd_list(
          self->bus_.get(), portal::kName, portal::kPath, kPrint, "Print",
          g_variant_new("(ssha{sv})", self->parent_handle_.c_str(),
                        title_of(self->view_.get()).c_str(), index, &options),
          G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, fds.get(), nullptr, nullptr, nullptr);
    }
    // The destructor unlinks the PDF by name, but the descriptor sent with the call keeps its
    // contents readable until the last holder closes it.
    delete self;
  }

  ObjectRef<WebKitWebView> view_;
  ObjectRef<WebKitPrintOperation> operation_;
  ObjectRef<GDBusConnection> bus_;
  // Kept for the whole print, because a Wayland handle is valid only while this lives and the
  // Print call passes it again.
  std::unique_ptr<portal::ParentWindow> parent_;
  std::string parent_handle_;
  guint subscription_ = 0;
  guint32 token_ = 0;
  std::string pdf_;
  bool failed_ = false;
};

}  // namespace

void print_page(WebKitWebView* view, WebKitPrintOperation* operation) {
  auto owned = operation ? ObjectRef<WebKitPrintOperation>::ref(operation)
                         : ObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
  if (auto bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)))
    PortalPrint::start(view, owned.get(), std::move(bus));
  else
    print_with_gtk(view, owned.get());
}

gboolean on_print_request(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  print_page(view, operation);
  // TRUE tells WebKit the request is handled, so it shows no dialog of its own.
  return TRUE;
}

}  // namespace tamblin::platform::gtk
