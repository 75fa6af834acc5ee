#include "platform/gtk/downloads.hpp"

#include <glib/gstdio.h>

#include <string>
#include <system_error>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {
namespace {

bool taken(const std::filesystem::path& path) {
  std::error_code error;
  // A dangling link is taken too: writing there would follow it.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

std::string safe_file_name(std::string_view suggested) {
  std::string name(suggested);
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  g_object_set_data(G_OBJECT(download), "tamblin-failed", GINT_TO_POINTER(1));
}

void on_finished(WebKitDownload* download, gpointer data) {
  if (g_object_get_data(G_OBJECT(download), "tamblin-failed")) return;
  const char* destination = webkit_download_get_destination(download);
  if (!destination) return;
  std::filesystem::path saved = destination;
  std::string title = "Downloaded " + saved.filename().string();
  std::string body = "Saved in " + saved.parent_path().string();
  auto notice = ObjectRef<GNotification>::adopt(g_notification_new(title.c_str()));
  g_notification_set_body(notice.get(), body.c_str());
  std::string id = "download-" + saved.filename().string();
  g_application_send_notification(G_APPLICATION(data), id.c_str(), notice.get());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::filesystem::path folder = downloads_folder();
  g_mkdir_with_parents(folder.c_str(), 0755);
  std::filesystem::path target = unused_name(folder, suggested ? suggested : "");
  // Should a file appear there meanwhile, the download fails instead.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, target.c_str());
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer application) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), application);
}

}  // namespace

std::filesystem::path downloads_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // An unset folder reads as the home folder itself.
  if (configured && *configured && std::filesystem::path(configured) != std::filesystem::path(g_get_home_dir()))
    return configured;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::filesystem::path unused_name(const std::filesystem::path& folder, std::string_view suggested) {
  std::string name = safe_file_name(suggested);
  std::filesystem::path first = folder / name;
  if (!taken(first)) return first;
  // The number goes before the extension; a leading dot is no extension.
  auto dot = name.find_last_of('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string stem = name.substr(0, dot), extension = name.substr(dot);
  for (int n = 1;; ++n) {
    std::filesystem::path next = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!taken(next)) return next;
  }
}

void handle_downloads(WebKitNetworkSession* session, GApplication* application) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), application);
}

}  // namespace tamblin::platform::gtk
