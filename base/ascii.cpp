/*
 * Folds and compares text byte by byte through ascii_lower, so the locale plays no part.
 */
#include "base/ascii.hpp"

#include <algorithm>

namespace tamblin {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

// Texts of different lengths are unequal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace tamblin
