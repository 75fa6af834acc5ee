/*
 * Rebuilds a policy directive by directive, copying each one trimmed and then adding the missing
 * hashes at the end of script-src. The pieces are views into the caller's policy, so only the
 * result owns text.
 */
#include "assets/csp_rewrite.hpp"

#include <algorithm>
#include <ranges>
#include <vector>

#include "base/ascii.hpp"

namespace tamblin::assets {
namespace {

constexpr std::string_view kWhitespace = " \t\n\f\r";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The "<=" keeps a last empty part: "a;" gives "a" and "", and empty text gives one empty part.
  while (start <= text.size()) {
    const auto end = std::min(text.find_first_of(separators, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string add_script_hashes(std::string_view policy, std::span<const std::string_view> hashes) {
  std::string out;
  for (std::string_view directive : split(policy, ";")) {
    directive = trim(directive);
    if (directive.empty()) continue;
    if (!out.empty()) out += "; ";
    out += directive;

    std::vector<std::string_view> tokens;
    for (auto token : split(directive, kWhitespace)) {
      if (!token.empty()) tokens.push_back(token);
    }
    // The trimmed directive is not empty, so there is a first token to read.
    if (!equals_ignoring_ascii_case(tokens.front(), "script-src")) continue;
    for (std::string_view hash : hashes) {
      if (std::ranges::find(tokens, hash) != tokens.end()) continue;
      out += ' ';
      out += hash;
      // Remembered so that a hash repeated in the input is added once.
      tokens.push_back(hash);
    }
  }
  return out;
}

}  // namespace tamblin::assets
