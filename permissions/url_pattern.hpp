// Remote URL patterns of the permission table: URL Pattern constructor
// strings (WHATWG URL Pattern standard), as far as the table needs them.
#pragma once
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "permissions/glob.hpp"

namespace tamblin::permissions {

// The component pattern texts after parsing and normalisation, "*" standing
// for "anything".
struct UrlPatternComponents {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// Supported syntax: fixed text, the full wildcard "*" and "\" escapes. Named
// groups (":name"), regular-expression groups, "{...}" groups and modifiers
// are rejected as unsupported rather than approximated, as are patterns
// without a scheme (there is no base address to resolve them against).
//
// Components the text leaves out become "*", except that a pattern with a
// host and no port takes only the default port, as in the standard. The
// table's own rule on top of the standard: a search or hash that is absent or
// empty, and a path that is absent, empty or "/", become "*".
class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> parse(std::string_view text);

  // True when every component of the address matches. Addresses that are not
  // in canonical form (see parse_page_url) match nothing.
  bool matches(std::string_view address) const;

  const std::string& text() const { return text_; }
  const UrlPatternComponents& components() const { return components_; }

 private:
  std::string text_;
  UrlPatternComponents components_;
  std::array<Glob, 8> globs_;  // in the order of UrlPatternComponents
};

}  // namespace tamblin::permissions
