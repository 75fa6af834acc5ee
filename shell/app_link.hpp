// Links into the app: tamblin://<path>?<query> stands for the service page
// https://<domain>/<path>?<query>. Links come from anywhere on the desktop (a
// web page, a mail, a chat), so only a plain path on the service is accepted.
#pragma once
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tamblin {

inline constexpr std::string_view kAppLinkScheme = "tamblin";
inline constexpr std::size_t kMaxAppLinkBytes = 2048;

// The service page a link opens, or why it is refused. Refused: links longer
// than 2 KiB, other schemes, characters an address may not hold, a user or a
// port or a scheme in the path, empty path segments (a second "//"), "." and
// ".." segments (also percent-encoded), encoded separators, and anything whose
// address the service-page rule does not accept.
std::expected<std::string, std::string> app_link_address(std::string_view link, std::string_view service_domain);

}  // namespace tamblin
