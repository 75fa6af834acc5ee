// Where the window may go: the main frame's navigations as the engine asks
// about them, and what the shell answers. The backend reports each one and
// carries out the verdict; the rule itself is the shell's.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/message.hpp"

namespace tamblin::platform {

struct NavigationRequest {
  std::string_view target;     // where the frame is to go
  std::string_view committed;  // the main frame's committed document; empty before the first
  // The shell's own load (the first page, an app link, a reload after a
  // page's process ended, the way back from another site), or a redirect
  // step of one. Anything else was started by a page.
  bool by_shell = false;
  bool redirect = false;      // a server's redirect step
  bool user_gesture = false;  // started by the user's click or key press
};

enum class NavigationVerdict {
  Load,         // the window goes there
  OpenOutside,  // the window stays; the address goes to the system's browser
  Refuse,       // the window stays and nothing opens
};

struct WindowNavigation {
  // Unset: every navigation loads, as the engine would have it.
  std::function<NavigationVerdict(const NavigationRequest&)> decide;
  // The host to name above a committed page that is not the application's
  // own; empty for its own pages.
  std::function<std::string(std::string_view committed)> foreign_host;
  // Where the way back from another site leads.
  std::string home;
};

// What the window shows above a page of another site.
inline constexpr std::string_view kBackToAppLabel = N_("Back to Tamblin");
inline constexpr std::string_view kOpenInBrowserLabel = N_("Open in Browser");
// Between the window's own title and the host of such a page.
inline constexpr std::string_view kTitleHostSeparator = " \u2014 ";

}  // namespace tamblin::platform
