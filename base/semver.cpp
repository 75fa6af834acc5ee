/*
 * Turns version text into a SemVer, writes it back and orders any two. parse_semver cuts off build
 * metadata and pre-release, reads the three numbers with parse_number and gives each cut-off part
 * to parse_identifiers; the first error ends the parse and is returned as text. Ordering compares
 * the numbers, then the pre-release lists, then the build lists, with one list walk that takes a
 * different identifier rule for each. Nothing here keeps state between calls.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <charconv>

namespace tamblin {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// The empty check matters because all_of is true for an empty range.
bool all_digits(std::string_view s) { return !s.empty() && std::ranges::all_of(s, is_digit); }

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

// Compares two all-digit texts by value without a size limit.
std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  // For all zeros the search gives npos, and min turns that into the whole length: "000" shrinks
  // to an empty text, which ranks below every other number.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  // With leading zeros gone, more digits mean a larger value, so "10" beats "9"; equal lengths
  // compare digit by digit.
  if (auto c = a.size() <=> b.size(); c != 0) return c;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

std::strong_ordering compare_pre_release_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a), b_numeric = all_digits(b);
  if (a_numeric && b_numeric) return compare_numeric_text(a, b);
  // A number ranks below an identifier with letters or hyphens: "1.0.0-1" comes before
  // "1.0.0-alpha".
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_text(a, b);
}

// Build metadata may carry leading zeros; equal values are told apart by the
// count of them, so that distinct versions never compare equal.
std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a), b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (auto c = compare_numeric_text(a, b); c != 0) return c;
    // Same value, so more zeros rank higher: "1" comes before "01".
    return a.size() <=> b.size();
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_text(a, b);
}

// The first differing identifier decides; if one list is a prefix of the other, the shorter ranks
// lower, as "alpha" before "alpha.1".
template <typename CompareIdentifier>
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   CompareIdentifier compare) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text, std::string_view what) {
  if (text.empty()) return std::unexpected("empty " + std::string(what) + " version number");
  if (!all_digits(text)) return std::unexpected("invalid character in " + std::string(what) + " version number");
  if (text.size() > 1 && text[0] == '0')
    return std::unexpected("leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  // Only digits get here, so the check below fails just for values above 18446744073709551615, the
  // largest 64-bit number.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size())
    return std::unexpected(std::string(what) + " version number is too large");
  return value;
}

enum class Section { pre_release, build_metadata };

std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text, Section section) {
  const std::string what = section == Section::pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Without a further dot the count is npos, which takes the rest of the text. After a trailing
    // dot, as in "rc.", start equals the size; substr allows that and yields the empty identifier
    // refused next.
    const std::string_view identifier = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (identifier.empty()) return std::unexpected("empty identifier in " + what);
    if (!std::ranges::all_of(identifier, is_identifier_char)) return std::unexpected("invalid character in " + what);
    // Build metadata skips this check, so "+001" parses while "-001" fails; a lone "0" passes in
    // both.
    if (section == Section::pre_release && all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
      return std::unexpected("leading zero in numeric pre-release identifier");
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    start = dot + 1;
  }
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major);
  out += '.';
  out += std::to_string(minor);
  out += '.';
  out += std::to_string(patch);
  if (!pre.empty()) {
    out += '-';
    out += join(pre);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its own pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre, b.pre, compare_pre_release_identifier); c != 0) return c;
  // Without build metadata a version ranks below the same version with it;
  // an empty list is a prefix of any other, so the list rule covers it.
  return compare_lists(a.build, b.build, compare_build_identifier);
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty version text");
  std::string_view core = text, pre_text, build_text;
  bool has_pre = false, has_build = false;
  // The plus is cut first because build metadata may contain hyphens: "1.0.0+a-b" has no
  // pre-release. A second plus stays in build_text and fails there as an invalid character.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build_text = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // Only the first hyphen splits, so "1.0.0-a-b" has the single identifier "a-b".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre_text = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  SemVer version;
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  constexpr std::string_view names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) {
      return std::unexpected(last ? "unexpected character after patch version number"
                                  : "expected a dot after the " + std::string(names[i]) + " version number");
    }
    auto number = parse_number(core.substr(0, dot), names[i]);
    if (!number) return std::unexpected(number.error());
    *numbers[i] = *number;
    if (!last) core.remove_prefix(dot + 1);
  }

  // The flags tell "1.0.0-" from "1.0.0": an empty text after the hyphen still reaches
  // parse_identifiers and is refused.
  if (has_pre) {
    auto identifiers = parse_identifiers(pre_text, Section::pre_release);
    if (!identifiers) return std::unexpected(identifiers.error());
    version.pre = std::move(*identifiers);
  }
  if (has_build) {
    auto identifiers = parse_identifiers(build_text, Section::build_metadata);
    if (!identifiers) return std::unexpected(identifiers.error());
    version.build = std::move(*identifiers);
  }
  return version;
}

}  // namespace tamblin
