// The engine's spare web process, which WebKit never gives a page under its
// sandbox, ends here instead of idling for the life of the window.
#pragma once
#include <webkit/webkit-web-process-extension.h>

namespace tamblin::platform::gtk {

// Ends this web process a moment from now unless a page arrives first.
void end_unless_given_a_page(WebKitWebProcessExtension* extension);

}  // namespace tamblin::platform::gtk
