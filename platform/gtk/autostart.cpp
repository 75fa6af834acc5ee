/*
 * Turns starting at login on or off and reports the outcome through a callback. Inside Flatpak the
 * request goes over the session bus to the desktop's portal and the answer arrives later, from the
 * main loop; elsewhere an autostart entry is written or removed directly and the callback runs
 * before the call returns. On that direct path success is reported by reading the entry back, so
 * the caller learns what is on disk rather than what it asked for.
 */
#include "platform/gtk/autostart.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <memory>

#include "platform/app.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/portal.hpp"

namespace tamblin::platform::gtk {
namespace {

// One Exec argument: \ " ` $ get a backslash inside double quotes, then the
// entry's string escapes double each backslash, and % is doubled for the
// field codes.
std::string exec_argument(const std::string& text) {
  // Two passes, because quoting and string escaping nest: a$b first becomes a\$b, then "a\\$b"
  // with its outer quotes. The order matters, since the second pass must also double the
  // backslashes the first one added.
  std::string quoted;
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '`' || c == '$') quoted += '\\';
    quoted += c;
  }
  std::string escaped = "\"";
  for (char c : quoted) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '%') escaped += "%%";
    else escaped += c;
  }
  return escaped + "\"";
}

// Follows the kernel's link to the executable; an empty path means it could not be read.
std::filesystem::path running_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

bool in_flatpak() { return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS); }

// The Background portal answers through a Request object's Response signal.
struct BackgroundRequest {
  std::function<void(std::expected<bool, std::string>)> done;
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  // The answer to report when the portal grants the request but leaves out the autostart result.
  bool wanted = false;
};

void ask_background_portal(GtkApp& app, bool on, bool background,
                           std::function<void(std::expected<bool, std::string>)> done) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app.application()));
  if (!bus) {
    done(std::unexpected(std::string("no session bus to ask the desktop")));
    return;
  }
  // The handle is predictable from our unique name and a token, so the
  // answer cannot slip past before we listen.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  // With the leading colon already skipped, ":1.42" becomes "1_42", the form the portal uses in
  // its request paths.
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string token = "tamblin_autostart";
  const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  // Both callbacks below share this request. The Response handler frees it, or the reply handler
  // does when the call itself fails.
  auto* request = new BackgroundRequest{std::move(done), bus, 0, on};
  request->subscription = g_dbus_connection_signal_subscribe(
      bus, portal::kName, "org.freedesktop.portal.Request", "Response", handle.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer data) {
        // Takes ownership, so the request is freed on return whichever branch runs; unsubscribing
        // makes this a one-time answer.
        std::unique_ptr<BackgroundRequest> request(static_cast<BackgroundRequest*>(data));
        g_dbus_connection_signal_unsubscribe(connection, request->subscription);
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        gboolean autostart = FALSE;
        const bool has = results && g_variant_lookup(results, "autostart", "b", &autostart);
        if (results) g_variant_unref(results);
        // Zero means the request went through; anything else, a user's cancel included, is
        // reported as an error. On success the portal's own autostart value wins over the one
        // asked for.
        if (response != 0) request->done(std::unexpected(std::string("the desktop refused to change it")));
        else request->done(has ? static_cast<bool>(autostart) : request->wanted);
      },
      request, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string("Start Tamblin at login"));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(on));
  const char* with_background[] = {"tamblin", kBackgroundArgument.data(), nullptr};
  const char* plain[] = {"tamblin", nullptr};
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_new_strv(background ? with_background : plain, -1));
  g_dbus_connection_call(bus, portal::kName, portal::kPath, "org.freedesktop.portal.Background", "RequestBackground",
                         g_variant_new("(sa{sv})", "", &options), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           GError* error = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           if (reply) {
                             // The request is not touched here: the call was accepted, so the
                             // Response handler owns it and may already have freed it.
                             g_variant_unref(reply);
                             return;
                           }
                           auto* request = static_cast<BackgroundRequest*>(data);
                           // Unsubscribing comes before the delete, since the subscription still
                           // holds this pointer.
                           g_dbus_connection_signal_unsubscribe(request->bus, request->subscription);
                           request->done(std::unexpected(std::string("the desktop offers no background portal")));
                           delete request;
                           g_error_free(error);
                         },
                         request);
}

}  // namespace

std::filesystem::path autostart_entry_path(const std::string& identifier) {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (identifier + ".desktop");
}

// A missing or unreadable file counts as off.
bool autostart_entry_exists(const std::string& identifier) {
  g_autoptr(GKeyFile) entry = g_key_file_new();
  if (!g_key_file_load_from_file(entry, autostart_entry_path(identifier).c_str(), G_KEY_FILE_NONE, nullptr))
    return false;
  // A key that is missing or not a boolean yields the given default, so an entry with neither key
  // counts as on, and one with Hidden=true as off.
  auto flag = [&](const char* key, bool otherwise) {
    g_autoptr(GError) error = nullptr;
    gboolean value = g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, key, &error);
    return error ? otherwise : static_cast<bool>(value);
  };
  return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

std::string autostart_entry_text(const std::string& identifier, const std::string& name,
                                 const std::filesystem::path& program, bool background) {
  // Only the path is quoted; the background option is appended after the closing quote, so it
  // stays a separate argument.
  std::string exec = exec_argument(program.string());
  if (background) exec += " " + std::string(kBackgroundArgument);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + name + "\n"
         "Comment=Start " + name + " when you log in\n"
         "Exec=" + exec + "\n"
         "Icon=" + identifier + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void change_autostart(GtkApp& app, bool on, bool background,
                      std::function<void(std::expected<bool, std::string>)> done) {
  if (in_flatpak()) {
    ask_background_portal(app, on, background, std::move(done));
    return;
  }
  const std::string& identifier = app.context().identifier;
  const std::filesystem::path entry = autostart_entry_path(identifier);
  if (!on) {
    // An entry that is already gone is no error, so switching off twice succeeds.
    if (g_unlink(entry.c_str()) != 0 && errno != ENOENT) {
      done(std::unexpected("cannot remove " + entry.string() + ": " + g_strerror(errno)));
      return;
    }
    done(autostart_entry_exists(identifier));
    return;
  }
  const std::filesystem::path program = running_program();
  // A line break in the path would end the Exec line early and spill the rest into the entry as
  // another line.
  if (program.empty() || program.string().find_first_of("\n\r") != std::string::npos) {
    done(std::unexpected(std::string("cannot tell where this program lies")));
    return;
  }
  // A failure here is left to surface as an error from the write below.
  g_mkdir_with_parents(entry.parent_path().c_str(), 0700);
  const std::string text = autostart_entry_text(identifier, app.context().product_name, program, background);
  g_autoptr(GError) error = nullptr;
  // Written whole through a temporary file and a rename.
  if (!g_file_set_contents_full(entry.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    done(std::unexpected(std::string(error->message)));
    return;
  }
  done(autostart_entry_exists(identifier));
}

}  // namespace tamblin::platform::gtk
