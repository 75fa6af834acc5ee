// The scripts every main-frame document starts with, which documents get
// which, and in which script world they run: the command bridge and its keys
// reach only the pages allowed to post commands, and only in a world of the
// shell's own that page scripts cannot enter.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/invoke_key.hpp"

namespace tamblin::platform {

// The script world of the command bridge. Its message handler is registered
// there alone, so only the bridge's bootstrap can post commands; the page's
// own world shares the document's DOM with it but no objects.
inline constexpr char kBridgeWorld[] = "tamblin-bridge";

enum class ScriptWorld {
  Page,    // the document's own world, shared with the page's scripts
  Bridge,  // kBridgeWorld
};

// A document-start script, the pages it goes to (the engine's allow-list
// patterns; empty: every main-frame document) and the world it runs in.
struct DocumentStartScript {
  std::string source;
  std::vector<std::string> allow_list;
  ScriptWorld world = ScriptWorld::Page;
};

// In injection order: the flag, each bridged kind of page's bootstrap with its
// own key (in the bridge's world), the bootstrap addition, the view's labels,
// the bridge core, then the services' page scripts in service order.
std::vector<DocumentStartScript> document_start_scripts(const AppSpec& spec, const InvokeKeys& keys,
                                                        std::string_view window_label,
                                                        std::string_view webview_label);

}  // namespace tamblin::platform
