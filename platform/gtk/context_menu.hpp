// The page's context menu, cut to what a chat window needs: editing (cut,
// copy, paste, select all, spelling suggestions), Copy Link and Open Link in
// Browser. Navigation (Back, Forward, Stop, Reload), new windows, downloads
// of links and media, and Inspect Element (unless the developer tools are
// on) are left out.
#pragma once
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace tamblin::platform::gtk {

struct ContextMenuRules {
  bool inspector = false;                                 // keep Inspect Element
  std::function<void(const std::string& url)> open_outside;  // the system's browser
};

// Connects the rules to a view's "context-menu" signal; they live as long as
// the view.
void trim_context_menus(WebKitWebView* view, ContextMenuRules rules);

}  // namespace tamblin::platform::gtk
