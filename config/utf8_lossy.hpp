// Reading bytes as UTF-8 text the forgiving way.
#pragma once
#include <string>
#include <string_view>

namespace tamblin::config {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Valid UTF-8 passes unchanged; each maximal ill-formed subsequence becomes
// one U+FFFD, as Unicode recommends, so the result is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tamblin::config
