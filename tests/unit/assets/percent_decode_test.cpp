/*
 * Checks percent-decoding of URL paths, where the result must be well-formed UTF-8 whatever the
 * input. Escapes are turned into bytes first and the bytes are then read as UTF-8, so a character
 * may be spread over several escapes: "%C3%A9" becomes one "é".
 */
#include "assets/percent_decode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

namespace tamblin::assets {
namespace {

struct DecodeCase {
  std::string input;
  std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.input; }

class PercentDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, DecodesAsUtf8) {
  EXPECT_EQ(percent_decode_utf8(GetParam().input), GetParam().expected);
}

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

// In "%%41" the first percent sign has no two hex digits after it and stays, then "%41" becomes
// "A". In "%C3%28" the lead byte lacks its continuation and is replaced alone, so the "("
// survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentDecode,
    ::testing::Values(
        DecodeCase{"desktop%2Ejs", "desktop.js"},
        DecodeCase{"desktop%2ejs", "desktop.js"},
        DecodeCase{"%41%62/c", "Ab/c"},
        DecodeCase{"a%2Fb", "a/b"},
        DecodeCase{"caf%C3%A9", "caf\xC3\xA9"},
        DecodeCase{"%E2%82%AC", "\xE2\x82\xAC"},
        DecodeCase{"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        // Malformed escapes stay as written.
        DecodeCase{"%", "%"},
        DecodeCase{"100%", "100%"},
        DecodeCase{"%4", "%4"},
        DecodeCase{"%zz", "%zz"},
        DecodeCase{"%%41", "%A"},
        // Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed part.
        DecodeCase{"%FF", kFffd},
        DecodeCase{"%C3", kFffd},
        DecodeCase{"%C3%28", kFffd + "("},
        DecodeCase{"%E2%82", kFffd},
        DecodeCase{"%E2%82x", kFffd + "x"},
        DecodeCase{"%C0%AF", kFffd + kFffd},                // overlong "/"
        DecodeCase{"%ED%A0%80", kFffd + kFffd + kFffd},     // surrogate
        DecodeCase{"%F4%90%80%80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        DecodeCase{"%80abc", kFffd + "abc"},
        DecodeCase{"raw\xFFtext", "raw" + kFffd + "text"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Covers a three-byte and a four-byte character, which must pass through without replacement.
TEST(Utf8Lossy, LeavesValidTextAlone) {
  const std::string text = "Tamblin \xE2\x80\x94 a direct, private AI assistant. \xF0\x9F\x98\x80";
  EXPECT_EQ(utf8_lossy(text), text);
}

}  // namespace
}  // namespace tamblin::assets
