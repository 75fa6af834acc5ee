/*
 * Checks the Z85 encoder against a known vector, and the length, characters and freshness of
 * invoke keys.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/invoke_key.hpp"

namespace tamblin::platform {
namespace {

TEST(InvokeKey, Z85MatchesTheReferenceVector) {
  // Z85 turns four bytes into five characters, so these eight give ten.
  const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode({reinterpret_cast<const char*>(hello), sizeof hello}), "HelloWorld");
}

TEST(InvokeKey, IsTwentyCharactersAndFreshEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 32; ++i) {
    std::string key = make_invoke_key();
    EXPECT_EQ(key.size(), 20u);
    // Safe to embed in a script literal.
    EXPECT_EQ(key.find_first_of("\"'\\\n"), std::string::npos);
    keys.insert(key);
  }
  // The set drops duplicates, so a repeated key would leave fewer than 32.
  EXPECT_EQ(keys.size(), 32u);
}

}  // namespace
}  // namespace tamblin::platform
