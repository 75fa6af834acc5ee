/*
 * Compiles a glob pattern into a flat list of tokens and matches whole texts against that list.
 * Pattern and text both pass through the same decoding into 32-bit values, so one token compares
 * with one character however many bytes it took. Parsing folds sets and escapes into tokens, and
 * matching then walks tokens and characters side by side, returning to the latest star when a
 * comparison fails.
 */
#include "permissions/glob.hpp"

#include <algorithm>

namespace tamblin::permissions {
namespace {

// A byte outside valid UTF-8 maps to a value no code point has, so it equals
// only itself.
constexpr char32_t kStrayByteBase = 0x110000;

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The length is checked against the end of the text first, so the loop below never reads past
    // it.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, surrogates and values above 0x10FFFF are refused too. The bytes C0 80 would
    // give 0, below the 0x80 that two bytes need, so they become two stray values.
    valid = valid && value >= kSmallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (!valid) {
      out.push_back(kStrayByteBase + lead);
      // Only the lead byte is consumed, so the bytes after it are decoded afresh: E2 82 41 gives
      // two stray values and then "A".
      ++i;
      continue;
    }
    out.push_back(value);
    i += length;
  }
  return out;
}

bool token_matches(const GlobToken& token, char32_t c) {
  switch (token.kind) {
    case GlobToken::Kind::Literal:
      return token.literal == c;
    case GlobToken::Kind::AnyOne:
      return true;
    case GlobToken::Kind::Set: {
      const bool in = std::ranges::any_of(token.ranges, [c](auto r) { return r.first <= c && c <= r.second; });
      return in != token.negated;
    }
    // Glob::matches handles a star before it asks here, since a star does not stand for exactly
    // one character.
    case GlobToken::Kind::AnyRun:
      return false;
  }
  return false;
}

// Reads a bracketed set starting after "[" at `i`; leaves `i` after "]".
std::expected<GlobToken, std::string> parse_set(const std::u32string& p, std::size_t& i) {
  GlobToken token{.kind = GlobToken::Kind::Set};
  if (i < p.size() && (p[i] == U'!' || p[i] == U'^')) {
    token.negated = true;
    ++i;
  }
  bool first = true;
  // A "]" in first place is a member, so "[]a]" holds "]" and "a", while "[]" is unclosed and no
  // set is ever empty.
  while (i < p.size() && (p[i] != U']' || first)) {
    first = false;
    char32_t low = p[i++];
    if (low == U'\\') {
      if (i == p.size()) break;
      low = p[i++];
    }
    char32_t high = low;
    // A "-" just before the closing "]" is an ordinary member: "[a-]" holds "a" and "-".
    if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
      high = p[i + 1];
      i += 2;
      if (high == U'\\') {
        if (i == p.size()) break;
        high = p[i++];
      }
      if (high < low) return std::unexpected(std::string("reversed range in a bracketed set"));
    }
    token.ranges.emplace_back(low, high);
  }
  // A pattern that ends after a backslash inside the set also arrives here, through the breaks
  // above.
  if (i == p.size()) return std::unexpected(std::string("unclosed bracketed set"));
  ++i;  // "]"
  return token;
}

}  // namespace

std::expected<Glob, std::string> Glob::parse(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);
  const std::u32string p = decode(pattern);
  std::size_t i = 0;
  while (i < p.size()) {
    const char32_t c = p[i++];
    if (c == U'*') {
      // A run of stars means the same as one and keeps matching linear.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != GlobToken::Kind::AnyRun)
        glob.tokens_.push_back({.kind = GlobToken::Kind::AnyRun});
    } else if (c == U'?') {
      glob.tokens_.push_back({.kind = GlobToken::Kind::AnyOne});
    } else if (c == U'[') {
      auto set = parse_set(p, i);
      if (!set) return std::unexpected("invalid glob pattern \"" + glob.pattern_ + "\": " + set.error());
      glob.tokens_.push_back(std::move(*set));
    } else if (c == U'\\') {
      if (i == p.size()) return std::unexpected("invalid glob pattern \"" + glob.pattern_ + "\": dangling escape");
      glob.tokens_.push_back({.literal = p[i++]});
    } else {
      glob.tokens_.push_back({.literal = c});
    }
  }
  return glob;
}

bool Glob::matches(std::string_view text) const {
  const std::u32string s = decode(text);
  // Greedy walk that, on a mismatch, lets the latest "*" take one more
  // character: every other token matches exactly one, so this is complete.
  std::size_t t = 0, c = 0;
  // A star_token equal to the token count means that no star has been passed yet.
  std::size_t star_token = tokens_.size(), star_char = 0;
  while (c < s.size()) {
    if (t < tokens_.size() && tokens_[t].kind == GlobToken::Kind::AnyRun) {
      star_token = t++;
      star_char = c;
    } else if (t < tokens_.size() && token_matches(tokens_[t], s[c])) {
      ++t;
      ++c;
    } else if (star_token != tokens_.size()) {
      // For "a*bc" on "abbc", the star first takes nothing and "c" fails on the second "b"; the
      // star then takes one "b", and "bc" matches the rest.
      t = star_token + 1;
      c = ++star_char;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == GlobToken::Kind::AnyRun) ++t;
  // Tokens left over mean that the text ended too early. An empty pattern thus matches only an
  // empty text.
  return t == tokens_.size();
}

}  // namespace tamblin::permissions
