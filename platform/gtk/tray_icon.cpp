/*
 * Puts the application's item and menu on the session bus and keeps them registered with whichever
 * tray watcher is running. The constructor exports both objects, then asks for a bus name and
 * watches for the watcher; registration starts once both answers are in, in either order, and is
 * retried on refusal. The outcome goes to the hosted callback. From then on the tray host drives
 * the code: it reads properties and the layout, and its clicks come back through on_method to the
 * application's menu event handlers. Bus callbacks hold a bare pointer to the object, so the
 * destructor has to end them before it goes.
 */
#include "platform/gtk/tray_icon.hpp"

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/gtk/app_icon.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
// The same constant registers the menu object and answers the item's Menu property, so hosts are
// sent to the path where the menu really is.
constexpr const char* kMenuPath = "/MenuBar";

// GDBus checks incoming calls against this description before on_method sees them. The types here
// and the values built in item_property must agree: a property declared "i" has to be answered
// with an int32.
constexpr const char* kItemXml = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface></node>)xml";

// In GetLayout's answer, "u" is the menu's revision and "(ia{sv}av)" is one node: its id, its
// properties and its children, each child a node of the same shape wrapped in a variant. layout()
// builds exactly this.
constexpr const char* kMenuXml = R"xml(<node>
<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
    <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/><arg type="u" direction="in"/>
  </method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup">
    <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface></node>)xml";

// The interface returned is part of the node info, which is why the node is not released here. The
// result is null when the XML does not parse.
GDBusInterfaceInfo* interface_info(const char* xml) {
  // Parsed once; the node info stays for the life of the process.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// The icon as pixels at the sizes trays draw, for hosts that cannot find the
// theme's icon (not installed yet, or not in the theme they read).
GVariant* icon_pixmaps() {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // Every entry is square, so the size is given twice, as width and height, before the bytes.
  for (int size : {16, 22, 24, 32, 48}) {
    std::vector<std::uint8_t> pixels = app_icon_argb32_big_endian(size);
    // Copies the pixels into the variant, since the vector ends with this turn of the loop.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", size, size, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// Where this copy's own icons are: an app folder's icons/ beside the
// program, or the share/icons of the prefix it is installed under.
std::string own_icon_theme_path() {
  // For a program at /usr/libexec/tamblin/shell this tries /usr/libexec/tamblin/icons and then
  // /usr/share/icons. A folder counts when it has a hicolor theme inside; if neither does, the
  // path stays empty.
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (const std::filesystem::path& icons :
       {program.parent_path() / "icons", program.parent_path().parent_path().parent_path() / "share" / "icons"})
    if (std::filesystem::is_directory(icons / "hicolor", error)) return icons.lexically_normal().string();
  return {};
}

// A watcher that has only just started may answer before it is ready (or
// look the item up before its name is known everywhere): asked again, a
// few times, a little later each time.
constexpr guint kRegisterRetryMs[] = {250, 500, 1000, 2000, 4000};

}  // namespace

// Without a session bus the hosted callback runs with false from inside this constructor, so the
// caller must be ready for it before the object is finished. With a bus, the answer comes later
// from the main loop.
TrayIcon::TrayIcon(GtkApp& app, TrayItem item, std::function<void(bool hosted)> hosted)
    : app_(app), item_(std::move(item)), hosted_(std::move(hosted)), icon_theme_path_(own_icon_theme_path()) {
  bus_ = g_application_get_dbus_connection(G_APPLICATION(app_.application()));
  if (!bus_) {
    set_hosted(false);
    return;
  }
  // The object keeps its own reference, because the destructor still needs the connection to
  // unregister from it.
  g_object_ref(bus_);
  cancellable_ = g_cancellable_new();
  // One pair of functions serves both objects; the interface name passed to them tells item from
  // menu.
  static const GDBusInterfaceVTable kVtable = {on_method, on_property, nullptr, {}};
  // Static, so the XML is parsed once per process, however many tray icons are made in turn.
  static GDBusInterfaceInfo* item_info = interface_info(kItemXml);
  static GDBusInterfaceInfo* menu_info = interface_info(kMenuXml);
  // Both objects are exported before the name is requested, so a host that looks at the item as
  // soon as it hears of the name finds it answering.
  item_object_ = g_dbus_connection_register_object(bus_, kItemPath, item_info, &kVtable, this, nullptr, nullptr);
  menu_object_ = g_dbus_connection_register_object(bus_, kMenuPath, menu_info, &kVtable, this, nullptr, nullptr);
  // The name StatusNotifierItem hosts expect an item to own; the watcher is
  // told it once it is ours, never before: a watcher asked about a name that
  // is not owned yet refuses the item.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  name_owner_ = g_bus_own_name_on_connection(
      bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer self) {
        auto* tray = static_cast<TrayIcon*>(self);
        // This answer and the watcher's may arrive in either order. Each records its own half and
        // calls register_when_ready, which goes on when both are there.
        tray->name_owned_ = true;
        tray->register_when_ready();
      },
      nullptr, this, nullptr);
  // A watcher that appears later (a tray started after Tamblin, or
  // restarted) gets the item then; one that goes takes the tray with it.
  watcher_watch_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        auto* tray = static_cast<TrayIcon*>(self);
        tray->watcher_owner_ = owner;
        tray->register_when_ready();
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        auto* tray = static_cast<TrayIcon*>(self);
        tray->watcher_owner_.clear();
        // A retry still waiting would be aimed at a watcher that has gone. The next one to appear
        // starts again with a full set of attempts.
        tray->stop_retrying();
        tray->set_hosted(false);
      },
      this, nullptr);
}

TrayIcon::~TrayIcon() {
  // Without a bus the constructor stopped early, and none of the things released below were
  // created.
  if (!bus_) return;
  stop_retrying();
  // A registration call may still be under way. Cancelling makes its callback end with
  // G_IO_ERROR_CANCELLED, which it checks before it touches the object that is gone by then.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_bus_unwatch_name(watcher_watch_);
  g_bus_unown_name(name_owner_);
  g_dbus_connection_unregister_object(bus_, item_object_);
  g_dbus_connection_unregister_object(bus_, menu_object_);
  g_object_unref(bus_);
}

// The entry point for both bus callbacks. It drops a pending retry and sets the count back to
// zero, so that a restarted watcher is not left with the few attempts its predecessor did not use.
void TrayIcon::register_when_ready() {
  if (!name_owned_ || watcher_owner_.empty()) return;
  stop_retrying();
  attempts_ = 0;
  register_with_watcher();
}

void TrayIcon::stop_retrying() {
  if (retry_source_) g_source_remove(retry_source_);
  // Zero means no timer is pending; the id must not be kept, as GLib may not be asked to remove
  // the same source twice.
  retry_source_ = 0;
}

// Asynchronous, so a slow watcher does not hold up the main loop; after five seconds without an
// answer the call fails and counts as a refusal.
void TrayIcon::register_with_watcher() {
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Comes before any use of `self`: cancellation happens in the destructor, so the pointer
        // no longer leads to a living object.
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;
        }
        auto* tray = static_cast<TrayIcon*>(self);
        if (reply) {
          g_variant_unref(reply);
          tray->set_hosted(true);
          return;
        }
        g_debug("tray: the watcher did not take the item: %s", error->message);
        g_error_free(error);
        // Not hosted only once the watcher has refused every time: a start
        // in the background is not shown for an answer given too early.
        if (!tray->retry_later()) tray->set_hosted(false);
      },
      this);
}

// Plans the next attempt, or returns false when the watcher has gone or the list of waits is used
// up. With the first call that makes up to six attempts, with 250 + 500 + 1000 + 2000 + 4000 ms =
// 7.75 seconds of waiting between them, besides the time the calls take.
bool TrayIcon::retry_later() {
  if (watcher_owner_.empty() || attempts_ >= std::size(kRegisterRetryMs)) return false;
  retry_source_ = g_timeout_add_once(
      kRegisterRetryMs[attempts_++],
      +[](gpointer self) {
        auto* tray = static_cast<TrayIcon*>(self);
        // A once-only timer removes itself after this function. If the id stayed, stop_retrying
        // would try to remove a source that no longer exists.
        tray->retry_source_ = 0;
        if (!tray->watcher_owner_.empty()) tray->register_with_watcher();
      },
      this);
  return true;
}

// Tells the callback on each call, even when the value is the same as before, so the receiver must
// bear repeated answers. An empty callback is allowed.
void TrayIcon::set_hosted(bool hosted) {
  is_hosted_ = hosted;
  if (hosted_) hosted_(hosted);
}

// The new menu is in place before the signal goes out, because hosts answer it by asking for the
// layout. The higher revision tells them that what they hold is old, and the 0 names the root, so
// the whole menu counts as changed. Without a bus the menu is just stored.
void TrayIcon::set_menu(const std::vector<TrayMenuItem>& menu) {
  item_.menu = menu;
  if (!bus_) return;
  ++revision_;
  g_dbus_connection_emit_signal(bus_, nullptr, kMenuPath, "com.canonical.dbusmenu", "LayoutUpdated",
                                g_variant_new("(ui)", revision_, 0), nullptr);
}

// Hands the id to the application's handlers in their order. An entry without an id, such as a
// separator, reports nothing.
void TrayIcon::report(const std::string& id) {
  if (id.empty()) return;
  for (const auto& handler : app_.spec().menu_event_handlers) handler(app_, id);
}

// Menu items are numbered from 1 in their order; 0 is the root.
GVariant* TrayIcon::item_properties(std::size_t index) const {
  // `index` counts from 0 and must lie inside the menu; callers that start from a host's id check
  // its range and subtract 1 first.
  const TrayMenuItem& entry = item_.menu[index];
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // An entry with neither id nor text stands for a separator. One with text but no id is still
  // drawn as an ordinary item, though clicking it reports nothing.
  if (entry.id.empty() && entry.text.empty()) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    // Translated whenever a host asks, so the stored menu keeps its source texts.
    std::string label = translated(entry.text);
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(label.c_str()));
    // What a screen reader says in the tray host's menu (its label without
    // the host's mnemonic marks).
    g_variant_builder_add(&props, "{sv}", "accessible-desc", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
    // Three cases: no value gives an ordinary item without a mark, false an empty check mark
    // (state 0), true a set one (state 1).
    if (entry.checked) {
      g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
      g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(*entry.checked ? 1 : 0));
    }
  }
  g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&props);
}

// Builds a menu of one level: three entries become children 1, 2 and 3 of root 0, each with an
// empty list of children. The variants made here are floating and are taken over by the builders
// and the tuple around them, so nothing is released by hand.
GVariant* TrayIcon::layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < item_.menu.size(); ++i) {
    GVariant* child = g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), item_properties(i),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  GVariantBuilder root;
  g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root), g_variant_builder_end(&children));
}

void TrayIcon::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  const std::string name = method;
  if (g_str_equal(interface, "org.kde.StatusNotifierItem")) {
    // Answers before acting, so the host is not kept waiting while the application's handlers run.
    // Activate is the one item method that leads to an action; the others are just acknowledged.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A click on the icon itself does what the menu's first item does.
    if (name == "Activate" && !tray->item_.menu.empty()) tray->report(tray->item_.menu.front().id);
    return;
  }
  if (name == "GetLayout") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", tray->revision_, tray->layout()));
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai@as)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    // Ids outside the menu, the root's 0 among them, are left out of the answer. With three
    // entries, a request for 0, 2 and 7 returns the properties of 2 alone.
    while (g_variant_iter_next(ids, "i", &id))
      if (id >= 1 && static_cast<std::size_t>(id) <= tray->item_.menu.size())
        g_variant_builder_add(&out, "(i@a{sv})", id, tray->item_properties(static_cast<std::size_t>(id - 1)));
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (name == "GetProperty") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_string("")));
  } else if (name == "Event" || name == "EventGroup") {
    // Events are copied into strings of their own before the reply. "&s" borrows the text from the
    // parameters, which belong to the invocation, and replying gives that up.
    std::vector<std::pair<gint32, std::string>> events;
    if (name == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
      events.emplace_back(id, event);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      GVariantIter* group = nullptr;
      g_variant_get(parameters, "(a(isvu))", &group);
      gint32 id = 0;
      const gchar* event = nullptr;
      while (g_variant_iter_next(group, "(i&svu)", &id, &event, nullptr, nullptr)) events.emplace_back(id, event);
      g_variant_iter_free(group);
      // The list returned holds the ids that were not found; it is sent empty, and unknown ids are
      // passed over in the loop below.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    }
    for (auto& [id, event] : events) {
      // Hosts also send events such as "hovered", which have no effect here. The id is checked
      // against the menu as it is at this turn, since a handler run for an earlier event may have
      // set a shorter one.
      if (event != "clicked" || id < 1 || static_cast<std::size_t>(id) > tray->item_.menu.size()) continue;
      const TrayMenuItem& entry = tray->item_.menu[static_cast<std::size_t>(id - 1)];
      // A host may still send a click for a greyed-out entry, for instance from a layout it has
      // not refreshed yet.
      if (entry.enabled) tray->report(entry.id);
    }
  } else if (name == "AboutToShow") {
    // False means that the host need not fetch the layout again before it opens the menu; changes
    // are announced by set_menu's LayoutUpdated.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* TrayIcon::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                const gchar* property, GError**, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  return g_str_equal(interface, "org.kde.StatusNotifierItem") ? tray->item_property(property)
                                                              : tray->menu_property(property);
}

// Has a branch for each property declared in kItemXml, and a property added there needs one here
// with the same type. Null is left for names outside that list.
GVariant* TrayIcon::item_property(const std::string& property) {
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(app_.context().identifier.c_str());
  if (property == "Title") return g_variant_new_string(app_.context().product_name.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string(item_.icon_name.c_str());
  if (property == "IconThemePath") return g_variant_new_string(icon_theme_path_.c_str());
  if (property == "IconPixmap") return icon_pixmaps();
  // False tells the host that a plain click should call Activate instead of opening the menu.
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  // The four parts are icon name, pixmaps, title and body. The tooltip text goes in as the title,
  // with no pixmaps and an empty body.
  if (property == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", item_.icon_name.c_str(), g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         item_.tooltip.c_str(), "");
  return nullptr;
}

// The counterpart of item_property for kMenuXml, with the same rule: each property declared there
// has its branch here, in the declared type.
GVariant* TrayIcon::menu_property(const std::string& property) {
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  // A null pointer with length 0 makes an empty string list, which still has the "as" type the
  // description asks for.
  if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace tamblin::platform::gtk
