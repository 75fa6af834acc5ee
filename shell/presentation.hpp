// The desktop page layer's delivery: one presentation script made of the
// stylesheet (as a page global) and the bridge script, run at document start
// in every main-frame document and again on each page load of the service.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace tamblin {

// "window.__TAMBLIN_DESKTOP_CSS__ = " + the stylesheet as a JSON string
// literal + ";\n" + the bridge script. Fails when the stylesheet is not
// valid UTF-8.
std::expected<std::string, std::string> compose_presentation_script(std::string_view stylesheet,
                                                                    std::string_view bridge_script);

// Evaluates the script again on every page-load event of a service page.
platform::PageLoadHook make_presentation_hook(std::string script, std::string service_domain);

}  // namespace tamblin
