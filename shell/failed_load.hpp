// What the window does when a main-frame load fails. The document on screen
// stays (the platform never shows an error page); a service page keeps
// showing, with the offline banner while the system is offline. Until a
// service page has been shown, though, the launcher is what the user sees,
// and it turns to its offline state with "Try again".
#pragma once
#include <string>

#include "platform/app.hpp"

namespace tamblin {

// The launcher in its offline state, as an address of the packaged page.
inline constexpr std::string_view kOfflineLauncherPath = "/index.html#offline";

// Sends the window to the offline launcher on a failure before any service
// page committed; does nothing after one has.
platform::PageLoadHook make_failed_load_hook(std::string service_domain);

}  // namespace tamblin
