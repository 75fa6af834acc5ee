// Placeholder: replaced by the full implementation.
#include "config/semver.hpp"

#include <charconv>

namespace tamblin {

std::string SemVer::to_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Compares numbers, not text, and the first differing part decides: 1.10.0 is above 1.9.3.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  return a.patch <=> b.patch;
}

// Accepts exactly three unsigned numbers joined by dots. "1.2" fails for want of a second dot, and
// a number too large for 64 bits fails in from_chars.
std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc{}) return std::unexpected("unexpected character in version");
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return std::unexpected("unexpected end of version");
      ++p;
    }
  }
  // Anything left after the third number is refused, so "1.2.3-beta" doesn't parse.
  if (p != end) return std::unexpected("unexpected character in version");
  return v;
}

}  // namespace tamblin
