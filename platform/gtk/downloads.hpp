// Files that pages download: saved in the user's Downloads folder under a
// name no file there has yet, and announced with a desktop notification that
// says where the file went.
#pragma once
#include <gio/gio.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <string_view>

namespace tamblin::platform::gtk {

// The XDG Downloads folder; ~/Downloads when none is configured.
std::filesystem::path downloads_folder();

// "name.ext" in the folder, or "name (1).ext", "name (2).ext", ... when it is
// taken. Only the last path component of the suggestion counts.
std::filesystem::path unused_name(const std::filesystem::path& folder, std::string_view suggested);

// Every download of the session goes through the rules above; notices are
// sent as the application's notifications.
void handle_downloads(WebKitNetworkSession* session, GApplication* application);

}  // namespace tamblin::platform::gtk
