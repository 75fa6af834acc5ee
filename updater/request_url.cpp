/*
 * Fills a build's values into an endpoint template and parses the result again, so that a value
 * which spoils the URL surfaces as an error here. The version is the one value that is
 * percent-encoded; the others go in as they stand.
 */
#include "updater/request_url.hpp"

#include <utility>

#include "updater/url.hpp"

namespace tamblin::updater {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains `from` is not expanded
  // again and the loop ends.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

std::string percent_encode_version(std::string_view version_text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : version_text) {
    const auto byte = static_cast<unsigned char>(c);
    // Many servers read "+" in a query as a space, which would lose the mark before build
    // metadata: "1.2.0+5" becomes "1.2.0%2B5". A "%" passes through unchanged.
    if (byte < 0x20 || byte >= 0x7F || byte == '+') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string fill_endpoint_template(std::string_view endpoint, const BuildIdentity& values) {
  const std::string version = percent_encode_version(values.current_version.to_string());
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", version},
      {"%7B%7Btarget%7D%7D", values.target},
      {"%7B%7Barch%7D%7D", values.arch},
      {"%7B%7Bbundle_type%7D%7D", values.bundle_type},
      {"{{current_version}}", version},
      {"{{target}}", values.target},
      {"{{arch}}", values.arch},
      {"{{bundle_type}}", values.bundle_type},
  };
  std::string url(endpoint);
  for (const auto& [variable, value] : replacements) replace_all(url, variable, value);
  return url;
}

std::expected<std::string, std::string> request_url(std::string_view endpoint, const BuildIdentity& values) {
  auto parsed = parse_absolute_url(fill_endpoint_template(endpoint, values));
  if (!parsed) return std::unexpected(parsed.error());
  return std::move(parsed->text);
}

}  // namespace tamblin::updater
