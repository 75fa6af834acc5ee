/*
 * Joins the stylesheet and the bridge script into one script, and makes the hook that runs it
 * again on service pages.
 */
#include "shell/presentation.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/service_pages.hpp"

namespace tamblin {

std::expected<std::string, std::string> compose_presentation_script(std::string_view stylesheet,
                                                                    std::string_view bridge_script) {
  std::string literal;
  try {
    // Dumping as JSON quotes and escapes the text, so quotes or line breaks in the stylesheet
    // cannot end the literal early; invalid UTF-8 makes it throw.
    literal = nlohmann::json(stylesheet).dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  // The global is assigned before the bridge script's text, so it is already set when that part
  // runs.
  std::string script = "window.__TAMBLIN_DESKTOP_CSS__ = ";
  script.reserve(script.size() + literal.size() + 2 + bridge_script.size());
  script += literal;
  script += ";\n";
  script += bridge_script;
  return script;
}

platform::PageLoadHook make_presentation_hook(std::string script, std::string service_domain) {
  return [script = std::move(script), domain = std::move(service_domain)](platform::WebView& view,
                                                                          const platform::PageLoadEvent& event) {
    if (event.kind == platform::PageLoadEvent::Kind::Failed) return;  // the document did not change
    if (!is_service_page(event.url, domain)) return;
    // A failure is only logged, so the page goes on loading without the script.
    if (auto handed = view.evaluate_script(script); !handed)
      std::fprintf(stderr, "failed to install desktop presentation: %s\n", handed.error().c_str());
  };
}

}  // namespace tamblin
