#include "base/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace tamblin {
namespace {

struct LeadByte {
  std::size_t continuation_count;  // 0: not a valid lead byte
  std::uint8_t second_min, second_max;  // the second byte's narrower range
};

constexpr LeadByte classify(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};  // no overlong forms
  if (b == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};  // no overlong forms
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

// The length of the well-formed prefix of the sequence that starts at
// `bytes[i]`, a byte at or above 0x80: the whole sequence when it is
// complete, fewer bytes when it breaks off, 0 for a byte that cannot lead.
std::size_t sequence_prefix(std::string_view bytes, std::size_t i, const LeadByte& shape) {
  if (shape.continuation_count == 0) return 0;
  std::size_t length = 1;
  while (length <= shape.continuation_count && i + length < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i + length]);
    const bool fits =
        length == 1 ? (b >= shape.second_min && b <= shape.second_max) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
    ++length;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const LeadByte shape = classify(lead);
    const std::size_t length = sequence_prefix(bytes, i, shape);
    if (length != shape.continuation_count + 1) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    const LeadByte shape = classify(lead);
    const std::size_t length = sequence_prefix(bytes, i, shape);
    if (length == 0) {
      out.append(kReplacementCharacter);
      ++i;
    } else if (length == shape.continuation_count + 1) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacementCharacter);
      i += length;
    }
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // A continuation byte (10xxxxxx) cannot start a character: step back to one that does.
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace tamblin
