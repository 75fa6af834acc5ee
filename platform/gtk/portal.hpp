// Where the desktop's portals answer on the session bus.
#pragma once

namespace tamblin::platform::gtk::portal {

inline constexpr const char* kName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";

}  // namespace tamblin::platform::gtk::portal
