#include "platform/gtk/web_data.hpp"

#include <glib/gstdio.h>

namespace tamblin::platform::gtk {

WebDataFolders web_data_folders(const std::string& identifier) {
  return {std::filesystem::path(g_get_user_data_dir()) / identifier,
          std::filesystem::path(g_get_user_cache_dir()) / identifier};
}

ObjectRef<WebKitNetworkSession> make_persistent_session(const WebDataFolders& folders) {
  // Only this user reads the session's cookies.
  g_mkdir_with_parents(folders.data.c_str(), 0700);
  g_mkdir_with_parents(folders.cache.c_str(), 0700);
  auto session =
      ObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new(folders.data.c_str(), folders.cache.c_str()));
  // Without a store of their own, cookies live only as long as the process.
  const std::filesystem::path cookies = folders.data / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace tamblin::platform::gtk
