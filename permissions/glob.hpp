// Glob patterns: window and web-view label patterns of the permission table
// and the URL patterns of the opener's scope entries.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::permissions {

// One step of a compiled glob.
struct GlobToken {
  enum class Kind { Literal, AnyOne, AnyRun, Set };
  Kind kind = Kind::Literal;
  char32_t literal = 0;
  std::vector<std::pair<char32_t, char32_t>> ranges{};  // for Set, inclusive
  bool negated = false;                                 // for Set
};

// "*" matches any run of characters ("/" and ":" included), "?" exactly one
// character, "[abc]", "[a-z]" one character of the set and "[!abc]" one
// character outside it; "\" takes the next character literally. Matching is
// case-sensitive and covers the whole text. Characters are UTF-8 code points;
// a byte that is not part of valid UTF-8 counts as one character.
class Glob {
 public:
  static std::expected<Glob, std::string> parse(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  std::string pattern_;
  std::vector<GlobToken> tokens_;
};

}  // namespace tamblin::permissions
