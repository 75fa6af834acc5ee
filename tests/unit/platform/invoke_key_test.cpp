/*
 * Checks that random bytes become a 20-character Z85 key, and that trouble in the random source
 * comes back as an error text. The source can be passed in as a function, which lets the tests
 * stage short reads, failures and empty reads.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/invoke_key.hpp"

namespace tamblin::platform {
namespace {

TEST(InvokeKey, Z85MatchesTheReferenceVector) {
  const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode({reinterpret_cast<const char*>(hello), sizeof hello}), "HelloWorld");
}

TEST(InvokeKey, IsTwentyCharactersAndFreshEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 32; ++i) {
    auto key = make_invoke_key();
    ASSERT_TRUE(key) << key.error();
    // Z85 writes every 4 bytes as 5 characters, so 16 random bytes give 20.
    EXPECT_EQ(key->size(), 20u);
    // Safe to embed in a script literal.
    EXPECT_EQ(key->find_first_of("\"'\\\n"), std::string::npos);
    keys.insert(*key);
  }
  // The set drops duplicates, so 32 entries mean that no key came twice.
  EXPECT_EQ(keys.size(), 32u);
}

TEST(InvokeKey, ShortReadsAreFilledUp) {
  unsigned char next = 0x86;
  // Ignores the size asked for and hands over one byte per call, so the key is right only if the
  // source is called until all 16 bytes are filled.
  auto one_byte_at_a_time = [&next](void* buffer, std::size_t) -> ssize_t {
    *static_cast<unsigned char*>(buffer) = next;
    return 1;
  };
  auto key = make_invoke_key(one_byte_at_a_time);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, z85_encode(std::string(16, static_cast<char>(0x86))));
}

TEST(InvokeKey, AFailingRandomSourceIsAnErrorNotACrash) {
  struct Case {
    const char* name;
    RandomSource source;
    const char* message;
  };
  // The first source sets errno before it returns -1, because the message ends with the system's
  // text for it. A read of 0 bytes has to be an error of its own: retrying it like a short read
  // might never end.
  const Case cases[] = {
      {"fails", [](void*, std::size_t) -> ssize_t { errno = ENOSYS; return -1; },
       "the system's random source failed: Function not implemented"},
      {"gives nothing", [](void*, std::size_t) -> ssize_t { return 0; },
       "the system's random source gave no bytes"},
  };
  for (const Case& c : cases) {
    auto key = make_invoke_key(c.source);
    ASSERT_FALSE(key) << c.name;
    EXPECT_EQ(key.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace tamblin::platform
