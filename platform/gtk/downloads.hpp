// Files that pages download: written into a folder of their own while they
// arrive, then saved in the user's Downloads folder under a name no file
// there has yet, and announced with a desktop notification that says where
// the file went, or why it could not be saved.
#pragma once
#include <gio/gio.h>
#include <webkit/webkit.h>

#include <filesystem>

namespace tamblin::platform::gtk {

// The XDG Downloads folder; ~/Downloads when none is configured.
std::filesystem::path downloads_folder();

// Every download of the session goes through the rules above; `staging` is
// the folder under which each download gets its private folder. Notices are
// sent as the application's notifications.
void handle_downloads(WebKitNetworkSession* session, GApplication* application, std::filesystem::path staging);

}  // namespace tamblin::platform::gtk
