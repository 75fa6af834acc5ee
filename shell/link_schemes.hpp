// Which addresses pages may ask the system to open, as URL-scope patterns,
// one per scheme. Each list is the one source of its rule: the permission
// scopes are built from it, and the page scripts' copies are generated from
// it at build time.
#pragma once
#include <array>
#include <string_view>

namespace tamblin {

// Outside links of the service's pages: encrypted web addresses, mail and
// telephone. Plain http is refused.
inline constexpr auto kServiceLinkPatterns = std::to_array<std::string_view>({"https://*", "mailto:*", "tel:*"});

// What the opener opens by default, and what the shell's own link handler
// passes on to it.
inline constexpr auto kOpenerDefaultPatterns =
    std::to_array<std::string_view>({"mailto:*", "tel:*", "http://*", "https://*"});

// The scheme a pattern allows as a page script reads it from URL.protocol:
// "https://*" -> "https:".
constexpr std::string_view pattern_protocol(std::string_view pattern) {
  return pattern.substr(0, pattern.find(':') + 1);
}

}  // namespace tamblin
