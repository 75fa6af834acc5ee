/*
 * Works out which address a command's sender may be credited with, and compares addresses by their
 * origin text.
 */
#include "platform/caller.hpp"

#include "platform/scheme.hpp"

namespace tamblin::platform {

bool is_packaged_address(std::string_view url) {
  if (!url.starts_with(kAssetOrigin)) return false;
  std::string_view rest = url.substr(kAssetOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view origin_part(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  auto path = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, path);
}

std::optional<std::string> caller_address(Sender sender, const DocumentState& document) {
  if (document.load_pending || document.committed_url.empty()) return std::nullopt;
  bool packaged = is_packaged_address(document.committed_url);
  // Sender and committed document must agree on being packaged, or a message could be credited
  // with another page's address.
  if (packaged != (sender == Sender::Packaged)) return std::nullopt;
  return document.committed_url;
}

bool is_same_document_change(std::string_view committed, std::string_view now) {
  return !committed.empty() && origin_part(committed) == origin_part(now);
}

}  // namespace tamblin::platform
