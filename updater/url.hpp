// Absolute-URL parsing for endpoints, request addresses and download
// locations. Answers the normalised text form and the scheme.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace tamblin::updater {

struct ParsedUrl {
  std::string text;    // normalised text form, as requests use it
  std::string scheme;  // lower case
};

std::expected<ParsedUrl, std::string> parse_absolute_url(std::string_view text);

}  // namespace tamblin::updater
