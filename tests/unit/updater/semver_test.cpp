#include "base/semver.hpp"

#include <gtest/gtest.h>

namespace tamblin {
namespace {

SemVer v(std::string_view text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(SemVer{});
}

TEST(SemVerParse, AcceptsValidTextsAndWritesThemCanonically) {
  const std::string_view valid[] = {
      "0.0.0",
      "1.1.1",
      "10.20.30",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-0.3.7",
      "1.0.0-x.7.z.92",
      "1.0.0-x-y-z.--",
      "1.0.0+001",
      "1.0.0+20130313144700",
      "1.0.0-beta+exp.sha.5114f85",
      "1.0.0-rc.1+build.1-x",
      "18446744073709551615.0.0",
  };
  for (auto text : valid) EXPECT_EQ(v(text).to_string(), text);
  const SemVer parsed = v("1.2.3-rc.1+b.007");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.minor, 2u);
  EXPECT_EQ(parsed.patch, 3u);
  EXPECT_EQ(parsed.pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed.build, (std::vector<std::string>{"b", "007"}));
}

TEST(SemVerParse, RejectsMalformedTexts) {
  const std::string_view invalid[] = {
      "",           "1",          "1.2",       "1.2.3.4",     "01.2.3",
      "1.02.3",     "1.2.03",     "1.2.3-",    "1.2.3+",      "1.2.3-01",
      "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b", "1.2.3+a+b",   "v1.2.3",
      " 1.2.3",     "1.2.3 ",     "1.-2.3",    "1.2.3-rc.1+", "18446744073709551616.0.0",
      "a.b.c",      "1..3",
  };
  for (auto text : invalid) EXPECT_FALSE(parse_semver(text)) << text;
}

TEST(SemVerOrder, ListsAscendInPrecedence) {
  // Each entry ranks strictly above the one before it.
  const std::string_view ascending[] = {
      "1.0.0-0",     "1.0.0-2",       "1.0.0-10",
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0-rc.1+0",  "1.0.0",
      "1.0.0+1",     "1.0.0+01",      "1.0.0+001",
      "1.0.0+2",     "1.0.0+10",      "1.0.0+10.a",
      "1.0.0+A",     "1.0.0+a",       "1.0.0+a.0",
      "1.0.0+a.b",   "1.0.0+b",       "1.0.1",
      "1.1.0",       "2.0.0",         "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
      EXPECT_LT(v(ascending[i]), v(ascending[j])) << ascending[i] << " < " << ascending[j];
    }
  }
}

TEST(SemVerOrder, NewerThanCurrentRelease) {
  const SemVer current = v("1.1.1");
  const struct {
    std::string_view candidate;
    bool newer;
  } cases[] = {
      {"1.1.2", true},       {"1.1.1+2", true}, {"1.2.0", true},     {"2.0.0-rc.1", true}, {"1.1.1", false},
      {"1.1.1-rc.1", false}, {"1.1.0", false},  {"1.1.0+99", false}, {"0.9.9", false},     {"1.1.2-alpha", true},
  };
  for (const auto& c : cases) EXPECT_EQ(v(c.candidate) > current, c.newer) << c.candidate;
}

TEST(SemVerOrder, EqualOnlyWhenIdentical) {
  EXPECT_EQ(v("1.0.0-rc.1+a.01"), v("1.0.0-rc.1+a.01"));
  EXPECT_NE(v("1.0.0+1"), v("1.0.0+01"));
  EXPECT_NE(v("1.0.0"), v("1.0.0+0"));
}

}  // namespace
}  // namespace tamblin
