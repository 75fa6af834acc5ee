// Page-to-shell commands: the message handler behind __SHELL_INTERNALS__.
#pragma once
#include <webkit/webkit.h>

namespace tamblin::platform::gtk {

class GtkApp;
class GtkWebView;

// Registers the "shell" message handler, in the command bridge's script world
// only, on the view's content manager and returns the signal handler id.
gulong attach_command_channel(WebKitUserContentManager* content, GtkApp& app, GtkWebView& view);

}  // namespace tamblin::platform::gtk
