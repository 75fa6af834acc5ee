// The scripts every main-frame document starts with, and which documents get
// which: the command bridge and its keys reach only the pages allowed to post
// commands.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/invoke_key.hpp"

namespace tamblin::platform {

// A document-start script and the pages it goes to (the engine's allow-list
// patterns; empty: every main-frame document).
struct DocumentStartScript {
  std::string source;
  std::vector<std::string> allow_list;
};

// In injection order: the flag, each bridged kind of page's bootstrap with its
// own key, the view's labels, the bridge core, then the services' page
// scripts in service order.
std::vector<DocumentStartScript> document_start_scripts(const AppSpec& spec, const InvokeKeys& keys,
                                                        std::string_view window_label,
                                                        std::string_view webview_label);

}  // namespace tamblin::platform
