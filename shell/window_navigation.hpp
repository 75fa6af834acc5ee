// Where the main window may go. Pages of the service, and pages they lead
// to over HTTPS (sign-in pages live on other sites), load in the window; the
// packaged launcher only when the shell itself opens it; plain HTTP never,
// and a link into the app never chains on to another site through a
// redirect. What may not load is handed to the system's browser when the
// user asked for it, and otherwise dropped.
#pragma once
#include <string>
#include <string_view>

#include "platform/navigation.hpp"

namespace tamblin {

platform::NavigationVerdict decide_navigation(const platform::NavigationRequest& navigation,
                                              std::string_view service_domain);

// The host the window names above a page that is not the service's (nor the
// packaged launcher); empty for those, and for documents with no host.
std::string foreign_host(std::string_view committed, std::string_view service_domain);

platform::WindowNavigation window_navigation(std::string service_domain, std::string home);

}  // namespace tamblin
