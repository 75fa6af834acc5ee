// Answers for requests on the shell's own URL scheme.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/packaged_origin.hpp"

namespace tamblin::platform {

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;
};

// Called on a worker thread, once per request, with the full request URL.
using SchemeHandler = std::function<SchemeResponse(std::string_view url)>;

inline constexpr std::string_view kAssetScheme = kPackagedScheme;
inline constexpr std::string_view kAssetOrigin = kPackagedOrigin;

}  // namespace tamblin::platform
