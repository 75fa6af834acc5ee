/*
 * Checks how script hashes are added to a content security policy: each case passes a policy text
 * and one hash, then compares the whole rewritten string, so spacing and separators count too.
 */
#include "assets/csp_rewrite.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tamblin::assets {
namespace {

constexpr std::string_view kHash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

struct PolicyCase {
  std::string policy;
  std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.policy; }

class PolicyRewrite : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyRewrite, AddsTheHashToScriptSrcOnly) {
  const std::array hashes{kHash};
  EXPECT_EQ(add_script_hashes(GetParam().policy, hashes), GetParam().expected);
}

// The second case shows the clean-up: the directive name matches in any letter case, outer blanks
// and the trailing semicolon go, and the double space inside the directive stays. In the third, a
// hash already listed is not added twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyRewrite,
    ::testing::Values(
        PolicyCase{"default-src 'self'; script-src 'self'",
                   "default-src 'self'; script-src 'self' " + std::string(kHash)},
        PolicyCase{"  Script-Src  'self' ;img-src data:;",
                   "Script-Src  'self' " + std::string(kHash) + "; img-src data:"},
        PolicyCase{"script-src " + std::string(kHash), "script-src " + std::string(kHash)},
        // Without script-src, default-src keeps governing scripts untouched.
        PolicyCase{"default-src 'self'", "default-src 'self'"},
        PolicyCase{"script-src-elem 'self'", "script-src-elem 'self'"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace tamblin::assets
