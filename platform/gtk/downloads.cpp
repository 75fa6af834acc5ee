/*
 * Saves the web engine's downloads in two stages and tells the user how each ended. When the
 * engine asks for a destination, a state object is attached to the download and the engine is
 * pointed at a file in a private folder under staging. A finished file is moved from there into
 * the Downloads folder, and a failed one is dropped with its private folder. Several signals can
 * arrive for one download, so the state's settled flag lets only the first outcome be handled.
 */
#include "platform/gtk/downloads.hpp"

#include <glib/gstdio.h>

#include <optional>
#include <string>

#include "platform/download_names.hpp"
#include "platform/download_placement.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/translation.hpp"

namespace tamblin::platform::gtk {
namespace {

// Shared by the handlers of each download in the session, which hold plain pointers to it;
// application is borrowed and must outlive them.
struct Downloads {
  GApplication* application;
  std::filesystem::path staging;
};

// What one download carries from its start to its end.
struct DownloadState {
  const Downloads* downloads;
  std::string name;                             // the name it is saved under, if free
  std::filesystem::path folder;                 // the Downloads folder
  std::optional<PrivateFolder> private_folder;  // where the engine writes it
  bool settled = false;                         // failed, or already reported

  // Needs private_folder to be set, so it must not be called before the folder is made or after
  // clean_up().
  std::filesystem::path arriving() const { return private_folder->path() / "file"; }
  void clean_up() { private_folder.reset(); }
};

void notify(const Downloads& downloads, const std::string& id, const std::string& title, const std::string& body) {
  auto notice = ObjectRef<GNotification>::adopt(g_notification_new(title.c_str()));
  g_notification_set_body(notice.get(), body.c_str());
  // A notification sent under an id already in use replaces the earlier one, so repeated failures
  // of the same name show as one notice.
  g_application_send_notification(downloads.application, id.c_str(), notice.get());
}

void report_failure(DownloadState& state, const std::string& reason) {
  state.settled = true;
  notify(*state.downloads, "download-failed-" + state.name, fill(_("Could not download %s"), {{state.name}}), reason);
}

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "tamblin-download"));
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* state = state_of(download);
  // There is no state until a destination has been asked for. A settled one was already reported,
  // as when on_decide_destination cancels the download and the engine answers with this signal.
  if (!state || state->settled) return;
  state->settled = true;
  state->clean_up();
  // A download the user cancelled ends without a notice.
  if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    report_failure(*state, error->message);
}

void on_finished(WebKitDownload* download, gpointer) {
  DownloadState* state = state_of(download);
  // The engine emits finished after failed as well; settled keeps that from being taken for a
  // success.
  if (!state || state->settled) return;
  state->settled = true;
  // The move comes before clean_up(), which lets go of the private folder that arriving() points
  // into.
  auto saved = move_into_folder(state->arriving(), state->folder, state->name);
  state->clean_up();
  if (!saved) {
    report_failure(*state, translated(saved.error()));
    return;
  }
  // The name on disk can differ from state->name if that was taken, so the notice uses the path
  // the move returned.
  std::string name = saved->filename().string();
  notify(*state->downloads, "download-" + name, fill(_("Downloaded %s"), {{name}}),
         fill(_("Saved in %s"), {{state->folder.string()}}));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* downloads = static_cast<const Downloads*>(data);
  auto* state = new DownloadState{downloads, download_file_name(suggested ? suggested : ""), downloads_folder(), {}};
  // The download owns the state from here on. It is attached before the cancel below so that
  // on_failed finds it already settled.
  g_object_set_data_full(G_OBJECT(download), "tamblin-download", state,
                         [](gpointer state) { delete static_cast<DownloadState*>(state); });
  g_mkdir_with_parents(state->folder.c_str(), 0755);
  // A folder the file could never be saved in fails now, not after the download.
  auto usable = check_downloads_folder(state->folder);
  // No private folder is made when the check fails, and either error ends up in the one branch
  // below.
  auto private_folder = usable ? PrivateFolder::make(downloads->staging) : std::unexpected(translated(usable.error()));
  if (!private_folder) {
    report_failure(*state, private_folder.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  // The folder goes into the state first, since arriving() reads it from there for the
  // destination.
  state->private_folder.emplace(std::move(*private_folder));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, state->arriving().c_str());
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer downloads) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), downloads);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::filesystem::path downloads_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // An unset folder reads as the home folder itself.
  if (configured && *configured && std::filesystem::path(configured) != std::filesystem::path(g_get_home_dir()))
    return configured;
  // With the home folder at /home/u and the configured folder also /home/u, this gives
  // /home/u/Downloads.
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void handle_downloads(WebKitNetworkSession* session, GApplication* application, std::filesystem::path staging) {
  // Runs before the handler is connected, so no download of this session has a folder in staging
  // yet.
  remove_abandoned_private_folders(staging);
  // Lives as long as the session's handlers: the whole run.
  auto* downloads = new Downloads{application, std::move(staging)};
  g_signal_connect_data(session, "download-started", G_CALLBACK(on_download_started), downloads,
                        [](gpointer data, GClosure*) { delete static_cast<Downloads*>(data); }, GConnectFlags(0));
}

}  // namespace tamblin::platform::gtk
