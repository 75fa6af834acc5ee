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

// The host of an address in lower case, as the permission table reads it;
// empty when it has none (data:, blob:, about: addresses) or when the address
// is not in the web view's canonical form.
std::string url_host(std::string_view url);

// The service domain itself or any subdomain of it, at any depth.
bool is_service_host(std::string_view host, std::string_view service_domain);

// Evaluates the script again on every page-load event of a service page.
platform::PageLoadHook make_presentation_hook(std::string script, std::string service_domain);

}  // namespace tamblin
