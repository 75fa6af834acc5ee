#pragma once
#include <webkit/webkit.h>

#include "platform/scheme.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

// Serves the asset origin: each request is answered on a worker thread by
// the handler, and the answer is handed back to WebKit on the main thread.
void register_asset_scheme(WebKitWebContext* context, GtkApp& app);

}  // namespace tamblin::platform::gtk
