#include "permissions/page_url.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii.hpp"

namespace tamblin::permissions {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters a canonical domain host never holds ("%" included: the web
// view decodes escapes in hosts, so one here means a non-canonical form).
bool is_odd_host_char(char c) {
  static constexpr std::string_view kOdd = "%<>[]^|\\\"'`{}@:/?#";
  return kOdd.find(c) != std::string_view::npos;
}

// "" for the default port, the decimal number otherwise, nothing when bad.
std::optional<std::string> canonical_port(std::string_view scheme, std::string_view text) {
  if (text.empty()) return std::string();
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  std::string number = std::to_string(value);
  if (number == default_port(scheme)) return std::string();
  return number;
}

}  // namespace

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

bool is_web_scheme(std::string_view scheme) { return !default_port(scheme).empty(); }

std::optional<PageUrl> parse_page_url(std::string_view address) {
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return std::nullopt;
  }
  const std::size_t colon = address.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme_text = address.substr(0, colon);
  const char first = ascii_lower(scheme_text[0]);
  if (first < 'a' || first > 'z' || !std::ranges::all_of(scheme_text, is_scheme_char)) return std::nullopt;

  PageUrl url;
  url.scheme = ascii_lowered(scheme_text);
  const bool web = is_web_scheme(url.scheme);
  std::string_view rest = address.substr(colon + 1);

  // Web schemes treat "\" like "/"; the web view would rewrite such an
  // address, so it is refused rather than read one way or the other.
  if (web && rest.find('\\') != std::string_view::npos) return std::nullopt;

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    if (web && rest.starts_with('/')) return std::nullopt;
    url.has_authority = true;
    const std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // The last "@" ends the user information, as in the web view's parser.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const std::size_t split = userinfo.find(':');
      url.username = std::string(userinfo.substr(0, split));
      if (split != std::string_view::npos) url.password = std::string(userinfo.substr(split + 1));
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (const std::size_t port_colon = authority.rfind(':');
        port_colon != std::string_view::npos && !authority.starts_with('[')) {
      host = authority.substr(0, port_colon);
      port = authority.substr(port_colon + 1);
    }
    if (web) {
      if (host.empty() || std::ranges::any_of(host, is_odd_host_char)) return std::nullopt;
      url.host = ascii_lowered(host);
    } else {
      url.host = std::string(host);
    }
    auto canonical = canonical_port(url.scheme, port);
    if (!canonical) return std::nullopt;
    url.port = std::move(*canonical);
  } else if (web) {
    return std::nullopt;
  }

  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  url.path = std::string(rest);
  // A web address without a path has the path "/".
  if (web && url.path.empty()) url.path = "/";
  return url;
}

}  // namespace tamblin::permissions
