#include "permissions/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamblin::permissions {
namespace {

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

void PrintTo(const GlobCase& c, std::ostream* out) {
  // Long texts are cut so that test listings stay readable.
  std::string text = c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text;
  *out << '"' << c.pattern << "\" on \"" << text << '"';
}

class GlobMatch : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesTheWholeText) {
  auto glob = Glob::parse(GetParam().pattern);
  ASSERT_TRUE(glob) << glob.error();
  EXPECT_EQ(glob->matches(GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, GlobMatch,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false}, GlobCase{"main", "main2", false},
                      GlobCase{"main", "mai", false}, GlobCase{"main", "", false}, GlobCase{"", "", true},
                      GlobCase{"", "x", false}, GlobCase{"*", "", true}, GlobCase{"*", "anything/at:all", true},
                      GlobCase{"ma*", "main", true}, GlobCase{"*in", "main", true}, GlobCase{"m*n", "mn", true},
                      GlobCase{"m*n", "main-window", false}, GlobCase{"m?in", "main", true},
                      GlobCase{"m?in", "min", false}, GlobCase{"?", "\xC3\xA9", true},  // one character, two bytes
                      GlobCase{"??", "\xC3\xA9", false}, GlobCase{"win[0-9]", "win7", true},
                      GlobCase{"win[0-9]", "winx", false}, GlobCase{"win[!0-9]", "winx", true},
                      GlobCase{"win[!0-9]", "win7", false}, GlobCase{"win[^0-9]", "win7", false},
                      GlobCase{"[]]", "]", true}, GlobCase{"[a-]", "-", true}, GlobCase{"[ab]", "c", false},
                      GlobCase{"\\*", "*", true}, GlobCase{"\\*", "x", false}, GlobCase{"\\?", "?", true},
                      GlobCase{"a**b", "ab", true}, GlobCase{"a**b", "axyb", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    UrlScopes, GlobMatch,
    ::testing::Values(GlobCase{"https://*", "https://example.com/a/b?c#d", true},
                      GlobCase{"https://*", "https://", true}, GlobCase{"https://*", "http://example.com/", false},
                      GlobCase{"https://*", "HTTPS://example.com/", false},
                      GlobCase{"https://*", "https:example.com", false},
                      GlobCase{"https://*", " https://example.com/", false}, GlobCase{"mailto:*", "mailto:a@b.c", true},
                      GlobCase{"mailto:*", "mailto:", true}, GlobCase{"mailto:*", "Mailto:a@b.c", false},
                      GlobCase{"tel:*", "tel:+1-555", true},
                      GlobCase{"https://*.example.com/*", "https://a.example.com/", true},
                      // "*" crosses "/", so a host pattern alone is no boundary.
                      GlobCase{"https://*.example.com/*", "https://evil.com/.example.com/", true},
                      GlobCase{"*a*a*a*a*a*a*a*b", std::string(200, 'a'), false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class MalformedGlob : public ::testing::TestWithParam<std::string> {};

TEST_P(MalformedGlob, IsAnError) {
  auto glob = Glob::parse(GetParam());
  ASSERT_FALSE(glob);
  EXPECT_NE(glob.error().find("invalid glob pattern \"" + GetParam() + "\""), std::string::npos) << glob.error();
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedGlob, ::testing::Values("[", "ma[in", "[!", "[]", "[z-a]", "main\\"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace tamblin::permissions
