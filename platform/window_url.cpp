/*
 * Turns a window's url into a full address, leaving absolute URLs alone and putting the rest under
 * the asset origin.
 */
#include "platform/window_url.hpp"

#include "platform/scheme.hpp"

namespace tamblin::platform {

std::string resolve_window_url(std::string_view url) {
  auto colon = url.find(':');
  auto slash = url.find('/');
  // A scheme's colon has text before it and no slash ahead of it: "https:" counts, while "/a:b"
  // and ":a" are paths.
  bool absolute = colon != std::string_view::npos && colon > 0 && (slash == std::string_view::npos || colon < slash);
  if (absolute) return std::string(url);
  std::string path(url);
  if (!path.starts_with('/')) path.insert(0, "/");
  return std::string(kAssetOrigin) + path;
}

}  // namespace tamblin::platform
