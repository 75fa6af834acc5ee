// Where the web engine keeps what outlives a launch: cookies, local storage,
// IndexedDB, caches. Everything sits under the application's own folders in
// the user's XDG data and cache homes, so signing in lasts across quitting,
// starting again and the update restart.
#pragma once
#include <webkit/webkit.h>

#include <filesystem>
#include <string>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

struct WebDataFolders {
  std::filesystem::path data;   // $XDG_DATA_HOME/<identifier>
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<identifier>
};

WebDataFolders web_data_folders(const std::string& identifier);

// A network session that writes its website data to the folders, with
// cookies in an SQLite store inside the data folder.
ObjectRef<WebKitNetworkSession> make_persistent_session(const WebDataFolders& folders);

}  // namespace tamblin::platform::gtk
