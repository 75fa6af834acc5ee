// Uploads: a page's file input opens the desktop's file chooser. Where the
// desktop runs the file-chooser portal it is asked over the session bus, so
// the user gets the desktop's own dialog; elsewhere GTK shows its chooser.
#pragma once
#include <webkit/webkit.h>

namespace tamblin::platform::gtk {

// The web view's "run-file-chooser" handler; always handles the request, and
// selects files or cancels exactly once.
gboolean choose_files(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer);

}  // namespace tamblin::platform::gtk
