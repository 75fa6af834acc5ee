#include "shell/app_link.hpp"

#include "base/ascii.hpp"
#include "shell/service_pages.hpp"

namespace tamblin {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Printable ASCII that an address may carry as it is.
bool address_character(char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}': return false;
    default: return true;
  }
}

// One path segment, percent escapes resolved; why it is refused, or nothing.
std::string_view segment_fault(std::string_view segment) {
  if (segment.empty()) return "the link's path has an empty segment";
  std::string decoded;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      decoded += segment[i];
      continue;
    }
    if (i + 2 >= segment.size() || !is_hex(segment[i + 1]) || !is_hex(segment[i + 2]))
      return "the link holds a broken percent escape";
    decoded += static_cast<char>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2]));
    i += 2;
  }
  if (decoded == "." || decoded == "..") return "the link's path climbs with \".\" or \"..\"";
  for (char c : decoded) {
    if (c == '/' || c == '\\') return "the link's path hides a separator in an escape";
    if (c == '@') return "the link names a user";
    if (c == ':') return "the link's path holds a scheme or a port";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the link's path hides a control character";
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> app_link_address(std::string_view link, std::string_view service_domain) {
  if (link.size() > kMaxAppLinkBytes) return std::unexpected(std::string("the link is longer than 2 KiB"));
  const std::string prefix = std::string(kAppLinkScheme) + "://";
  if (link.size() < prefix.size() || ascii_lowered(link.substr(0, prefix.size())) != prefix)
    return std::unexpected("the link does not begin with " + prefix);
  std::string_view rest = link.substr(prefix.size());
  for (char c : rest)
    if (!address_character(c)) return std::unexpected(std::string("the link holds characters an address may not"));
  const std::size_t end = rest.find_first_of("?#");
  std::string_view path = rest.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  // The link's "host" is the first segment of the service page's path; an
  // empty path opens the service's front page.
  if (!path.empty()) {
    std::string_view segments = path;
    // One closing "/" is part of the page's address, not an empty segment.
    if (segments.ends_with('/')) segments.remove_suffix(1);
    while (true) {
      const std::size_t slash = segments.find('/');
      std::string_view fault = segment_fault(segments.substr(0, slash));
      if (!fault.empty()) return std::unexpected(std::string(fault));
      if (slash == std::string_view::npos) break;
      segments.remove_prefix(slash + 1);
    }
  }
  std::string address = "https://" + std::string(service_domain) + "/" + std::string(path) + std::string(tail);
  // The one rule for which pages are the service's, applied to the result.
  if (!address.starts_with("https://") || url_host(address) != ascii_lowered(service_domain) ||
      !is_service_page(address, service_domain))
    return std::unexpected(std::string("the link does not lead to a page of the service"));
  return address;
}

}  // namespace tamblin
