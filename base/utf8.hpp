// UTF-8 byte rules: strict validation, and reading bytes as text the
// forgiving way. Both follow the one table of well-formed sequences.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tamblin {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Strict: no overlong forms, surrogates or values above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Valid UTF-8 passes unchanged; each maximal ill-formed subsequence becomes
// one U+FFFD, as Unicode recommends, so the result is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of valid UTF-8 text that is at most `max_bytes` long and
// ends between two characters, never inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace tamblin
