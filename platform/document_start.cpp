#include "platform/document_start.hpp"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "platform/scheme.hpp"
#include "platform/scripts.hpp"

namespace tamblin::platform {
namespace {

// `function(args...);` with each argument as a JSON string literal.
std::string call(std::string_view function, std::initializer_list<std::string_view> args) {
  std::string text(function);
  text += "(";
  bool first = true;
  for (std::string_view a : args) {
    if (!first) text += ", ";
    text += nlohmann::json(a).dump();
    first = false;
  }
  text += ");\n";
  return text;
}

// The events through which the page's invoke and the bridge's world talk:
// a call, its answer, and the bridge's word that it listens.
constexpr std::string_view kCallEvent = "tamblin-shell-call";
constexpr std::string_view kAnswerEvent = "tamblin-shell-answer";
constexpr std::string_view kReadyEvent = "tamblin-shell-ready";

}  // namespace

std::vector<DocumentStartScript> document_start_scripts(const AppSpec& spec, const InvokeKeys& keys,
                                                        std::string_view window_label,
                                                        std::string_view webview_label) {
  // The key goes only where it can be used: a document of another origin
  // gets no bridge, so neither it nor a frame it feeds can post commands. It
  // stays in the bridge's own world: the page's world gets the invoke
  // function, which hands calls over without ever seeing the key.
  std::vector<std::string> packaged = {std::string(kAssetOrigin) + "/*"};
  const std::vector<std::string>& service = spec.bridge_pages;
  std::vector<std::string> bridged = packaged;
  bridged.insert(bridged.end(), service.begin(), service.end());

  std::vector<DocumentStartScript> scripts;
  scripts.push_back({std::string(scripts::flag), {}});
  auto bootstrap = [](std::string_view key) {
    return call(scripts::bootstrap, {key, kCallEvent, kAnswerEvent, kReadyEvent});
  };
  scripts.push_back({bootstrap(keys.packaged), packaged, ScriptWorld::Bridge});
  if (!service.empty()) scripts.push_back({bootstrap(keys.service), service, ScriptWorld::Bridge});
  if (!spec.bootstrap_addition.empty()) scripts.push_back({spec.bootstrap_addition, bridged});
  scripts.push_back({call(scripts::labels, {window_label, webview_label}), {}});
  scripts.push_back({call(scripts::core, {kCallEvent, kAnswerEvent, kReadyEvent}), bridged});
  for (const auto& service_entry : spec.services)
    for (std::string& s : service_entry->page_scripts()) scripts.push_back({std::move(s), {}});
  return scripts;
}

}  // namespace tamblin::platform
