/*
 * Keeps GTK's prefer-dark setting in step with the desktop's preference over D-Bus. The
 * constructor subscribes to the portal's change signal and then asks for the current value; both
 * answers end in apply(), which writes a setting shared by the whole process. The callbacks run
 * later from the main loop and carry no pointer to the object, so an answer to the read that
 * arrives after its destruction touches nothing of it.
 */
#include "platform/gtk/color_scheme.hpp"

#include <gtk/gtk.h>

#include <cstring>

#include "platform/gtk/portal.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// 1 is "prefer dark"; 0 (no preference) and 2 ("prefer light") are light.
void apply(GVariant* value) {
  // Read answers with the value boxed once more than SettingChanged does.
  GVariant* inner = g_variant_ref(value);
  // Each pass takes a reference to the content before dropping the box around it. A value of
  // <<uint32 1>> takes two passes and ends in dark; a bare uint32 takes none.
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", g_variant_get_uint32(inner) == 1,
                 nullptr);
  g_variant_unref(inner);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!reply) return;  // no portal: GTK's own setting stays
  GVariant* value = g_variant_get_child_value(reply, 0);
  apply(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                gpointer) {
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The strings are borrowed from parameters and must not be freed, while value is a new reference
  // that the unref below gives back.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::strcmp(space, kNamespace) == 0 && std::strcmp(key, kKey) == 0) apply(value);
  g_variant_unref(value);
}

}  // namespace

DesktopColorScheme::DesktopColorScheme() {
  bus_ = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus_) return;
  // Subscribing before the read means a change made between the two is still heard.
  subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), portal::kName, kSettings, "SettingChanged", portal::kPath,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr,
                                                     nullptr);
  g_dbus_connection_call(bus_.get(), portal::kName, portal::kPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_read, nullptr);
}

DesktopColorScheme::~DesktopColorScheme() {
  if (bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

}  // namespace tamblin::platform::gtk
