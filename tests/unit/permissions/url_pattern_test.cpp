#include "permissions/url_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamblin::permissions {
namespace {

struct ParseCase {
  std::string text;
  UrlPatternComponents expected;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.text; }

class UrlPatternParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlPatternParse, GivesTheNormalisedComponents) {
  auto pattern = UrlPattern::parse(GetParam().text);
  ASSERT_TRUE(pattern) << pattern.error();
  const UrlPatternComponents& got = pattern->components();
  const UrlPatternComponents& want = GetParam().expected;
  EXPECT_EQ(got.protocol, want.protocol);
  EXPECT_EQ(got.username, want.username);
  EXPECT_EQ(got.password, want.password);
  EXPECT_EQ(got.hostname, want.hostname);
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(got.pathname, want.pathname);
  EXPECT_EQ(got.search, want.search);
  EXPECT_EQ(got.hash, want.hash);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternParse,
    ::testing::Values(
        // protocol, username, password, hostname, port, pathname, search, hash
        ParseCase{"https://tamblin.app/*", {"https", "*", "*", "tamblin.app", "", "/*", "*", "*"}},
        ParseCase{"https://tamblin.app", {"https", "*", "*", "tamblin.app", "", "*", "*", "*"}},
        ParseCase{"https://tamblin.app/", {"https", "*", "*", "tamblin.app", "", "*", "*", "*"}},
        ParseCase{"https://tamblin.app/?#", {"https", "*", "*", "tamblin.app", "", "*", "*", "*"}},
        ParseCase{"https://tamblin.app/chat", {"https", "*", "*", "tamblin.app", "", "/chat", "*", "*"}},
        ParseCase{"https://tamblin.app/chat?app=desktop#top",
                  {"https", "*", "*", "tamblin.app", "", "/chat", "app=desktop", "top"}},
        ParseCase{"HTTPS://Tamblin.APP/*", {"https", "*", "*", "tamblin.app", "", "/*", "*", "*"}},
        ParseCase{"https://tamblin.app:443/*", {"https", "*", "*", "tamblin.app", "", "/*", "*", "*"}},
        ParseCase{"https://tamblin.app:8443/*", {"https", "*", "*", "tamblin.app", "8443", "/*", "*", "*"}},
        ParseCase{"https://tamblin.app:*/*", {"https", "*", "*", "tamblin.app", "*", "/*", "*", "*"}},
        ParseCase{"https://*.tamblin.app/*", {"https", "*", "*", "*.tamblin.app", "", "/*", "*", "*"}},
        ParseCase{"https://me:pw@tamblin.app/*", {"https", "me", "pw", "tamblin.app", "", "/*", "*", "*"}},
        ParseCase{"https://tamblin.app/\\*", {"https", "*", "*", "tamblin.app", "", "/\\*", "*", "*"}},
        ParseCase{"mailto:*", {"mailto", "*", "*", "", "", "*", "*", "*"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class MalformedUrlPattern : public ::testing::TestWithParam<std::string> {};

TEST_P(MalformedUrlPattern, IsAnError) {
  auto pattern = UrlPattern::parse(GetParam());
  ASSERT_FALSE(pattern);
  EXPECT_TRUE(pattern.error().starts_with("invalid URL pattern \"" + GetParam() + "\": ")) << pattern.error();
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedUrlPattern,
                         ::testing::Values("", "/chat/*", "tamblin.app/*", "://tamblin.app/*",
                                           "https://tamblin app/*",    // space in the host
                                           "https://tamblin%2Eapp/*",  // escape in the host
                                           "https:///*",               // no host
                                           "https://tamblin.app:99999/*", "https://tamblin.app:8o/*",
                                           "https://tamblin.app/:id",   // named group
                                           "https://tamblin.app/(.*)",  // regular expression
                                           "https://tamblin.app/{a}?",  // group and modifier
                                           "https://tamblin.app/*?", "https://tamblin.app/**", "https://tamblin.app/a+",
                                           "https://tamblin.app/\\"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct MatchCase {
  std::string address;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.address; }

class ServicePatternMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ServicePatternMatch, MatchesOnlyHttpsOnTheServiceHostItself) {
  auto pattern = UrlPattern::parse("https://tamblin.app/*");
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->matches(GetParam().address), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServicePatternMatch,
    ::testing::Values(MatchCase{"https://tamblin.app/chat?app=desktop", true}, MatchCase{"https://tamblin.app/", true},
                      MatchCase{"https://tamblin.app", true}, MatchCase{"https://tamblin.app/a/b/c?x=1&y=2#frag", true},
                      MatchCase{"https://tamblin.app?q", true}, MatchCase{"https://tamblin.app#f", true},
                      // The same address as the web view would write it.
                      MatchCase{"HTTPS://TAMBLIN.APP/chat", true}, MatchCase{"https://tamblin.app:443/chat", true},
                      MatchCase{"https://tamblin.app:0443/chat", true},
                      // User information on the service host itself does not change the host.
                      MatchCase{"https://user:pw@tamblin.app/", true},
                      // Other schemes, hosts and ports.
                      MatchCase{"http://tamblin.app/chat", false}, MatchCase{"wss://tamblin.app/", false},
                      MatchCase{"https://www.tamblin.app/chat", false}, MatchCase{"https://eviltamblin.app/", false},
                      MatchCase{"https://tamblin.app.evil.com/", false}, MatchCase{"https://tamblin.app./", false},
                      MatchCase{"https://tamblin.app:8443/", false}, MatchCase{"https://tamblin.app:/", true},
                      MatchCase{"https://tamblin.apps/", false}, MatchCase{"shell://localhost/index.html", false},
                      // The host is what follows the last "@".
                      MatchCase{"https://tamblin.app@evil.com/", false},
                      MatchCase{"https://tamblin.app:443@evil.com/", false},
                      MatchCase{"https://evil.com/https://tamblin.app/", false},
                      MatchCase{"https://evil.com?https://tamblin.app/", false},
                      MatchCase{"https://evil.com#@tamblin.app/", false},
                      // Addresses the web view would first repair match nothing.
                      MatchCase{"https://tamblin.app\\@evil.com/", false}, MatchCase{"https:tamblin.app/", false},
                      MatchCase{"https:///tamblin.app/", false}, MatchCase{"https://tamblin%2Eapp/", false},
                      MatchCase{"https://tamblin.app:99999/", false}, MatchCase{"https://tamblin.app:x/", false},
                      MatchCase{" https://tamblin.app/", false}, MatchCase{"https://tamblin.app/\n", false},
                      MatchCase{"https://tambl\tin.app/", false}, MatchCase{"https://t\xC3\xA1mblin.app/", false},
                      MatchCase{"https://[::1]/", false}, MatchCase{"", false}, MatchCase{"about:blank", false},
                      MatchCase{"tamblin.app/chat", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace tamblin::permissions
