// The parts of a page address that permission decisions look at.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::permissions {

struct PageUrl {
  std::string scheme;          // lower case, without ":"
  bool has_authority = false;  // "//" followed the scheme
  std::string username;
  std::string password;
  std::string host;  // lower case for the web schemes; as written otherwise
  std::string port;  // decimal without leading zeros; empty for the scheme's default
  std::string path;
  std::string query;     // without "?"
  std::string fragment;  // without "#"
};

// Splits an address the way the web view's URL parser does for canonical
// addresses. Addresses that parser would first have to repair (spaces or
// control characters, non-ASCII text, percent escapes or other odd characters
// in the host, a web scheme without exactly "//" before the host, a bad port)
// give nothing: a decision about them must not rest on a guess at how they
// would be repaired, and the web view only ever reports canonical addresses.
std::optional<PageUrl> parse_page_url(std::string_view address);

// True for the schemes whose hosts are domain names ("http", "https", "ws",
// "wss", "ftp").
bool is_web_scheme(std::string_view scheme);

// "443" for "https", ...; empty for schemes without one.
std::string_view default_port(std::string_view scheme);

}  // namespace tamblin::permissions
