/*
 * Decodes in a single pass over the bytes and repairs the UTF-8 only at the end, since one
 * character may be spread over several escapes.
 */
#include "assets/percent_decode.hpp"

#include <optional>

#include "base/utf8.hpp"

namespace tamblin::assets {
namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::string percent_decode_utf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist, so a trailing "%4" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        // "%2F" gives 2 * 16 + 15 = 47, a slash. Decoded bytes are not scanned again: "%2541"
        // becomes "%41".
        bytes.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8_lossy(bytes);
}

}  // namespace tamblin::assets
