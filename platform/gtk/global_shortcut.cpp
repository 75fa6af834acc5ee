#include "platform/gtk/global_shortcut.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/portal.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kShortcutId = "quick-ask";

// The key names people write, as X and xkb name them.
std::string key_name(std::string key) {
  if (key.size() == 1) return std::string(1, static_cast<char>(g_ascii_tolower(key[0])));
  if (g_ascii_strcasecmp(key.c_str(), "space") == 0) return "space";
  return key;
}

// The reason is shown as it comes: translated where it is written.
// TRANSLATORS: a Window menu item; the reason is one of the short texts
// below ("another program holds the key").
Message unavailable_text(const std::string& why) { return {N_("Quick Ask (no shortcut: %s)"), {why}}; }
Message shortcut_text(const std::string& shortcut) { return {N_("Quick Ask (%s)"), {shortcut_label(shortcut)}}; }

class NoShortcut final : public GlobalShortcut {};

// The press is the user's latest action. Windows presented with an older
// time (GTK's default is that of the user's last event in them) lose the
// keyboard to the window the user was typing in: the X server ignores a
// focus request older than its last focus change, and window managers
// refuse it as focus stealing.
void note_user_time(guint32 time) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
    auto window = ObjectRef<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.get()));
    if (surface && GDK_IS_X11_SURFACE(surface)) gdk_x11_surface_set_user_time(surface, time);
  }
}

// The X11 fallback: a passive grab of the key on the root window, whatever
// Num Lock and Caps Lock are.
class X11KeyGrab final : public GlobalShortcut {
 public:
  X11KeyGrab(GdkDisplay* display, const ShortcutKeys& keys, std::function<void()> pressed)
      : display_(display), pressed_(std::move(pressed)) {
    Display* x = gdk_x11_display_get_xdisplay(display_);
    root_ = DefaultRootWindow(x);
    KeySym symbol = XStringToKeysym(keys.key.c_str());
    keycode_ = symbol == NoSymbol ? 0 : XKeysymToKeycode(x, symbol);
    modifiers_ = (keys.ctrl ? ControlMask : 0) | (keys.alt ? Mod1Mask : 0) | (keys.shift ? ShiftMask : 0) |
                 (keys.super ? Mod4Mask : 0);
  }
  ~X11KeyGrab() override {
    if (handler_) g_signal_handler_disconnect(display_, handler_);
    if (!grabbed_) return;
    Display* x = gdk_x11_display_get_xdisplay(display_);
    gdk_x11_display_error_trap_push(display_);
    for (unsigned lock : kLocks) XUngrabKey(x, keycode_, modifiers_ | lock, root_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  // Empty when grabbed; else why not.
  std::string grab() {
    if (!keycode_) return _("this keyboard has no such key");
    Display* x = gdk_x11_display_get_xdisplay(display_);
    // Another program holding the key makes the server answer BadAccess;
    // the trap turns that into a value instead of GDK's fatal handler.
    gdk_x11_display_error_trap_push(display_);
    for (unsigned lock : kLocks) XGrabKey(x, keycode_, modifiers_ | lock, root_, False, GrabModeAsync, GrabModeAsync);
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
      gdk_x11_display_error_trap_push(display_);
      for (unsigned lock : kLocks) XUngrabKey(x, keycode_, modifiers_ | lock, root_);
      gdk_x11_display_error_trap_pop_ignored(display_);
      return _("another program holds the key");
    }
    grabbed_ = true;
    handler_ = connect_signal<gboolean(GdkDisplay*, gpointer)>(display_, "xevent", [this](GdkDisplay*, gpointer data) -> gboolean {
      auto* event = static_cast<XEvent*>(data);
      if (!event || event->type != KeyPress || event->xkey.window != root_ || event->xkey.keycode != keycode_)
        return FALSE;
      if ((event->xkey.state & ~(LockMask | Mod2Mask) & 0xff) != modifiers_) return FALSE;
      note_user_time(static_cast<guint32>(event->xkey.time));
      pressed_();
      return TRUE;
    });
    return {};
  }

 private:
  static constexpr unsigned kLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  GdkDisplay* display_;
  std::function<void()> pressed_;
  Window root_ = 0;
  KeyCode keycode_ = 0;
  unsigned modifiers_ = 0;
  bool grabbed_ = false;
  gulong handler_ = 0;
};

// The portal: a session, one shortcut bound in it (the desktop may ask the
// user first), then Activated signals for it. Each step is one call; a
// refusal or an error ends the attempt with a line, never a retry.
class PortalShortcut final : public GlobalShortcut {
 public:
  PortalShortcut(GtkApp& app, GDBusConnection* bus, std::string trigger, std::string shown, std::string description,
                 std::function<void(const ShortcutState&)> state, std::function<void()> pressed,
                 std::function<void()> no_portal)
      : app_(app), bus_(ObjectRef<GDBusConnection>::ref(bus)), trigger_(std::move(trigger)),
        shown_(std::move(shown)), description_(std::move(description)), state_(std::move(state)),
        pressed_(std::move(pressed)), no_portal_(std::move(no_portal)),
        cancellable_(ObjectRef<GCancellable>::adopt(g_cancellable_new())) {
    sender_ = g_dbus_connection_get_unique_name(bus) + 1;
    for (char& c : sender_)
      if (c == '.') c = '_';
    create_session();
  }
  ~PortalShortcut() override {
    g_cancellable_cancel(cancellable_.get());
    for (guint subscription : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
    if (!session_.empty())
      g_dbus_connection_call(bus_.get(), portal::kName, session_.c_str(), "org.freedesktop.portal.Session", "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

 private:
  using Answer = std::function<void(guint32 response, GVariant* results)>;

  std::string request_path(const std::string& token) const {
    return "/org/freedesktop/portal/desktop/request/" + sender_ + "/" + token;
  }

  // Listens for the Response of the request `token` names, then calls.
  void call(const char* method, GVariant* parameters, const std::string& token, Answer answer) {
    auto* waiting = new Answer(std::move(answer));
    guint subscription = g_dbus_connection_signal_subscribe(
        bus_.get(), portal::kName, kRequestInterface, "Response", request_path(token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
          guint32 response = 2;
          GVariant* results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &response, &results);
          (*static_cast<Answer*>(data))(response, results);
          g_variant_unref(results);
        },
        waiting, [](gpointer data) { delete static_cast<Answer*>(data); });
    subscriptions_.push_back(subscription);
    g_dbus_connection_call(
        bus_.get(), portal::kName, portal::kPath, kShortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        +[](GObject* source, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply) {
            g_variant_unref(reply);
            return;
          }
          if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) static_cast<PortalShortcut*>(self)->failed(error);
          g_error_free(error);
        },
        this);
  }

  void failed(GError* error) {
    // No portal, or one without global shortcuts: the next way is tried.
    if (g_dbus_error_is_remote_error(error) || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      if (!session_.empty()) {
        state_({false, unavailable_text(_("the desktop could not bind it"))});
        return;
      }
      no_portal_();
      return;
    }
    state_({false, unavailable_text(_("the desktop could not bind it"))});
  }

  // The shortcut as the portal takes it: [(id, {description, preferred_trigger})].
  GVariant* shortcuts() const {
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(description_.c_str()));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(trigger_.c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(sa{sv})", kShortcutId, &shortcut);
    return g_variant_builder_end(&list);
  }

  void create_session() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("tamblin_session"));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("tamblin"));
    // Some portals (KDE Plasma 5.27) bind only what the session is created
    // with and answer BindShortcuts with nothing; the others ignore it here.
    g_variant_builder_add(&options, "{sv}", "shortcuts", shortcuts());
    call("CreateSession", g_variant_new("(a{sv})", &options), "tamblin_session",
         [this](guint32 response, GVariant* results) {
           const char* handle = nullptr;
           if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &handle)) {
             state_({false, unavailable_text(_("the desktop refused a shortcut session"))});
             return;
           }
           session_ = handle;
           listen_for_presses();
           bind();
         });
  }

  void listen_for_presses() {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        // The session is the first argument, an object path, which match
        // rules' arg0 does not compare: it is checked here.
        bus_.get(), portal::kName, kShortcutsInterface, "Activated", portal::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
          auto* self = static_cast<PortalShortcut*>(data);
          const char* session = nullptr;
          const char* id = nullptr;
          g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
          if (self->session_ == session && g_strcmp0(id, kShortcutId) == 0) self->pressed_();
        },
        this, nullptr));
  }

  void bind() {
    // While the desktop shows its own confirmation, the menu says so.
    state_({false, {N_("Quick Ask (waiting for the desktop to confirm %s)"), {shortcut_label(shown_)}}});
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("tamblin_bind"));
    call("BindShortcuts", g_variant_new("(o@a(sa{sv})sa{sv})", session_.c_str(), shortcuts(), "", &options),
         "tamblin_bind", [this](guint32 response, GVariant* results) {
           if (response == 1) {
             state_({false, unavailable_text(_("turned down in the desktop's dialog"))});
             return;
           }
           if (response != 0) {
             state_({false, unavailable_text(_("the desktop could not bind it"))});
             return;
           }
           // No list in the answer: bound as asked.
           if (GVariant* listed = g_variant_lookup_value(results, "shortcuts", nullptr)) {
             g_variant_unref(listed);
           } else {
             state_({true, shortcut_text(shown_)});
             return;
           }
           if (auto bound = bound_trigger(results)) {
             state_({true, {N_("Quick Ask (%s)"), {*bound}}});
             return;
           }
           // An answer without our shortcut is not the last word: the
           // session may hold it from its creation. What it holds decides.
           list();
         });
  }

  void list() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("tamblin_list"));
    call("ListShortcuts", g_variant_new("(oa{sv})", session_.c_str(), &options), "tamblin_list",
         [this](guint32 response, GVariant* results) {
           auto bound = response == 0 ? bound_trigger(results) : std::nullopt;
           if (bound) state_({true, {N_("Quick Ask (%s)"), {*bound}}});
           else state_({false, unavailable_text(_("the desktop did not bind it"))});
         });
  }

  // The key the portal's answer says our shortcut is bound to (the desktop
  // may have chosen another than the one asked for); none when the answer
  // does not list it.
  std::optional<std::string> bound_trigger(GVariant* results) const {
    GVariantIter* list = nullptr;
    if (!g_variant_lookup(results, "shortcuts", "a(sa{sv})", &list)) return std::nullopt;
    std::optional<std::string> bound;
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(list, "(&s@a{sv})", &id, &properties)) {
      const char* description = nullptr;
      if (g_strcmp0(id, kShortcutId) == 0)
        bound = g_variant_lookup(properties, "trigger_description", "&s", &description) && *description
                    ? std::string(description)
                    : shortcut_label(shown_);
      g_variant_unref(properties);
    }
    g_variant_iter_free(list);
    return bound;
  }

  GtkApp& app_;
  ObjectRef<GDBusConnection> bus_;
  std::string trigger_, shown_, description_;
  std::function<void(const ShortcutState&)> state_;
  std::function<void()> pressed_;
  std::function<void()> no_portal_;
  ObjectRef<GCancellable> cancellable_;
  std::string sender_;
  std::string session_;
  std::vector<guint> subscriptions_;
};

// Tries the portal and, once it turns out there is none, the X11 grab.
class FallingBack final : public GlobalShortcut {
 public:
  FallingBack(GtkApp& app, std::string shortcut, std::string description,
              std::function<void(const ShortcutState&)> state, std::function<void()> pressed)
      : app_(app), shortcut_(std::move(shortcut)), state_(std::move(state)), pressed_(std::move(pressed)) {
    auto keys = parse_shortcut(shortcut_);
    if (!keys) {
      state_({false, unavailable_text(fill(_("\"%s\" is not a shortcut"), {{shortcut_}}))});
      return;
    }
    keys_ = *keys;
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.application()));
    if (!bus) {
      try_x11();
      return;
    }
    current_ = std::make_unique<PortalShortcut>(app_, bus, portal_trigger(keys_), shortcut_, std::move(description),
                                                state_, pressed_, [this] {
                                                  // Deferred: the portal attempt is still on the stack.
                                                  g_idle_add_once(+[](gpointer self) {
                                                    static_cast<FallingBack*>(self)->try_x11();
                                                  }, this);
                                                  waiting_idle_ = true;
                                                });
  }
  ~FallingBack() override {
    if (waiting_idle_) g_idle_remove_by_data(this);
  }

 private:
  void try_x11() {
    waiting_idle_ = false;
    current_.reset();
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
      state_({false, unavailable_text(_("this desktop offers no global shortcuts"))});
      return;
    }
    auto grab = std::make_unique<X11KeyGrab>(display, keys_, pressed_);
    std::string why = grab->grab();
    if (!why.empty()) {
      state_({false, unavailable_text(why)});
      return;
    }
    current_ = std::move(grab);
    state_({true, shortcut_text(shortcut_)});
  }

  GtkApp& app_;
  std::string shortcut_;
  ShortcutKeys keys_;
  std::function<void(const ShortcutState&)> state_;
  std::function<void()> pressed_;
  std::unique_ptr<GlobalShortcut> current_;
  bool waiting_idle_ = false;
};

}  // namespace

std::optional<ShortcutKeys> parse_shortcut(const std::string& shortcut) {
  ShortcutKeys keys;
  std::string_view rest = shortcut;
  while (true) {
    auto plus = rest.find('+');
    std::string_view part = rest.substr(0, plus);
    if (plus == std::string_view::npos) {
      if (part.empty() || !(keys.ctrl || keys.alt || keys.shift || keys.super)) return std::nullopt;
      keys.key = key_name(std::string(part));
      return keys;
    }
    if (part == "Ctrl") keys.ctrl = true;
    else if (part == "Alt") keys.alt = true;
    else if (part == "Shift") keys.shift = true;
    else if (part == "Super") keys.super = true;
    else return std::nullopt;
    rest.remove_prefix(plus + 1);
  }
}

std::string portal_trigger(const ShortcutKeys& keys) {
  std::string trigger;
  if (keys.ctrl) trigger += "CTRL+";
  if (keys.alt) trigger += "ALT+";
  if (keys.shift) trigger += "SHIFT+";
  if (keys.super) trigger += "LOGO+";
  return trigger + keys.key;
}

std::unique_ptr<GlobalShortcut> GlobalShortcut::start(GtkApp& app, std::string shortcut, std::string description,
                                                      std::function<void(const ShortcutState&)> state,
                                                      std::function<void()> pressed) {
  if (shortcut.empty()) {
    state({false, unavailable_text(_("turned off in the settings"))});
    return std::make_unique<NoShortcut>();
  }
  return std::make_unique<FallingBack>(app, std::move(shortcut), std::move(description), std::move(state),
                                       std::move(pressed));
}

}  // namespace tamblin::platform::gtk
