// Semantic Versioning 2.0.0 values: parsing, canonical text and precedence
// (build metadata included, so that any two distinct versions are ordered).
#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // dot-separated build-metadata identifiers

  std::string to_string() const;
  friend std::strong_ordering operator<=>(const SemVer&, const SemVer&);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace tamblin
