/*
 * Checks the Brotli decoder from both sides: valid streams must come back byte for byte, and
 * damaged, incomplete or oversized ones must give nullopt instead of partial output. Test data
 * comes from the fixture's encoder and from seeded random bytes, so a failing case repeats on the
 * next run.
 */
#include "assets/brotli_decode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "asset_fixture.hpp"

namespace tamblin::assets {
namespace {

using testing::brotli;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

// Larger than both working buffers on the way in and on the way out.
TEST(BrotliDecode, RoundTripsAcrossManyWorkingBuffers) {
  for (const std::string& plain :
       {std::string(), std::string("x"), random_bytes(50'000, 1), std::string(300'000, 'a')}) {
    EXPECT_EQ(brotli_decode(brotli(plain)), plain) << plain.size() << " bytes";
  }
}

struct BrokenCase {
  std::string name;
  std::string stream;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenStream : public ::testing::TestWithParam<BrokenCase> {};

// Nullopt differs from an empty string: an empty input is refused, while the stream of an empty
// text decodes to "" in the round-trip test.
TEST_P(BrokenStream, GivesNothing) { EXPECT_EQ(brotli_decode(GetParam().stream), std::nullopt); }

const std::string kValid = brotli(random_bytes(10'000, 2));

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStream,
    ::testing::Values(BrokenCase{"empty", ""},
                      BrokenCase{"garbage", "not a brotli stream at all"},
                      BrokenCase{"reserved_bits", "\xff\xff\xff\xff"},
                      BrokenCase{"truncated", kValid.substr(0, kValid.size() / 2)},
                      BrokenCase{"last_byte_missing", kValid.substr(0, kValid.size() - 1)},
                      BrokenCase{"trailing_bytes", kValid + "tail"},
                      BrokenCase{"two_streams", brotli("a") + brotli("b")}),
    [](const auto& info) { return info.param.name; });

TEST(BrotliDecode, SurvivesEveryPrefixAndFlippedByte) {
  const std::string plain = "body { margin: 0; } /* " + random_bytes(3'000, 3) + " */";
  const std::string stream = brotli(plain);
  // Stops one byte short of the full stream, the one length that would decode.
  for (std::size_t n = 0; n < stream.size(); ++n) {
    EXPECT_EQ(brotli_decode(stream.substr(0, n)), std::nullopt) << "prefix " << n;
  }
  for (std::size_t i = 0; i < stream.size(); i += 7) {
    std::string damaged = stream;
    // XOR with a nonzero value changes the byte every time, so no pass tests the undamaged stream.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    (void)brotli_decode(damaged);  // any answer will do, as long as there is one
  }
}

TEST(BrotliDecode, SurvivesRandomInput) {
  // Sizes run from 1 to 200 bytes and then repeat: seed 199 gives 200 bytes, seed 200 gives 1
  // again with different content.
  for (unsigned seed = 0; seed < 500; ++seed) {
    (void)brotli_decode(random_bytes(1 + seed % 200, seed));
  }
}

TEST(BrotliDecode, StopsAStreamThatInflatesPastTheLimit) {
  const std::string bomb = brotli(std::string(1 << 20, '\0'));
  ASSERT_LT(bomb.size(), 100u);
  // The stream is under 100 bytes, yet it holds 1,048,576. A limit of 65,536 refuses it, and a
  // limit equal to the exact output size still accepts it.
  EXPECT_EQ(brotli_decode(bomb, 64 * 1024), std::nullopt);
  EXPECT_EQ(brotli_decode(bomb, 1 << 20)->size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace tamblin::assets
