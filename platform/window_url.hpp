#pragma once
#include <string>
#include <string_view>

namespace tamblin::platform {

// The address a window definition's url names: an absolute URL as it is,
// a packaged path ("index.html", "/a/b") against the asset origin.
std::string resolve_window_url(std::string_view url);

}  // namespace tamblin::platform
