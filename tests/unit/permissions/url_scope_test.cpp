#include "permissions/url_scope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamblin::permissions {
namespace {

const nlohmann::json kLauncherScope = nlohmann::json::parse(
    R"({"allow":[{"url":"https://*"},{"url":"https://*"},{"url":"mailto:*"},{"url":"tel:*"}],"deny":[]})");
const nlohmann::json kServiceScope =
    nlohmann::json::parse(R"({"allow":[{"url":"https://*"},{"url":"mailto:*"},{"url":"tel:*"}],"deny":[]})");

struct UrlCase {
  std::string url;
  bool opened;
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.url; }

class BuildScopes : public ::testing::TestWithParam<UrlCase> {};

TEST_P(BuildScopes, SameAnswerFromTheLauncherAndServicePages) {
  EXPECT_EQ(scope_allows_url(kLauncherScope, GetParam().url), GetParam().opened);
  EXPECT_EQ(scope_allows_url(kServiceScope, GetParam().url), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildScopes,
                         ::testing::Values(UrlCase{"https://example.com/", true},
                                           UrlCase{"https://tamblin.app/settings#x", true}, UrlCase{"https://", true},
                                           UrlCase{"mailto:someone@example.com", true},
                                           UrlCase{"tel:+15555550100", true}, UrlCase{"http://example.com/", false},
                                           UrlCase{"HTTPS://example.com/", false},
                                           UrlCase{"Mailto:someone@example.com", false},
                                           UrlCase{"https:example.com", false}, UrlCase{" https://example.com/", false},
                                           UrlCase{"javascript:alert(1)", false}, UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"shell://localhost/index.html", false},
                                           UrlCase{"sms:+15555550100", false}, UrlCase{"", false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct ScopeCase {
  std::string scope;
  std::string url;
  bool opened;
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.scope << " / " << c.url; }

class ScopeRules : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopeRules, DenyWinsAndAnAllowIsNeeded) {
  EXPECT_EQ(scope_allows_url(nlohmann::json::parse(GetParam().scope), GetParam().url), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeRules,
    ::testing::Values(
        ScopeCase{R"({"allow":[{"url":"https://*"}],"deny":[{"url":"https://evil.com/*"}]})", "https://evil.com/x",
                  false},
        ScopeCase{R"({"allow":[{"url":"https://*"}],"deny":[{"url":"https://evil.com/*"}]})", "https://good.com/x",
                  true},
        ScopeCase{R"({"allow":[],"deny":[]})", "https://example.com/", false},
        ScopeCase{R"({"deny":[]})", "https://example.com/", false},
        ScopeCase{R"({"allow":[{"url":"https://*"}]})", "https://example.com/", true},
        // Unreadable entries never allow, and in a deny list they refuse.
        ScopeCase{R"({"allow":[{"path":"https://*"}],"deny":[]})", "https://example.com/", false},
        ScopeCase{R"({"allow":[{"url":"https://[*"}],"deny":[]})", "https://[x", false},
        ScopeCase{R"({"allow":["https://*"],"deny":[]})", "https://example.com/", false},
        ScopeCase{R"({"allow":[{"url":"https://*"}],"deny":[{"url":"["}]})", "https://example.com/", false},
        ScopeCase{R"({"allow":[{"url":"https://*"}],"deny":[42]})", "https://example.com/", false},
        // An application condition is not accepted for a call without one.
        ScopeCase{R"({"allow":[{"url":"https://*","app":"Mail"}],"deny":[]})", "https://example.com/", false},
        ScopeCase{R"({"allow":{"url":"https://*"},"deny":[]})", "https://example.com/", false},
        ScopeCase{R"(null)", "https://example.com/", false},
        ScopeCase{R"([{"url":"https://*"}])", "https://example.com/", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace tamblin::permissions
