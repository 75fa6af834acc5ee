/*
 * Decodes Base64 with libsodium and, on bad input, reports either the byte that stopped the
 * decoder or that the text ended too early.
 */
#include "updater/base64.hpp"

#include <sodium.h>

#include <cstdio>

namespace tamblin::updater {

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  // Four characters give at most three bytes; the extra 3 covers the remainder the division drops,
  // so 6 characters get room for 6 bytes.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  const int result = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                                       text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  const std::size_t stopped_at = end ? static_cast<std::size_t>(end - text.data()) : 0;
  // Given an end pointer, libsodium can succeed without reading the whole text, so the position is
  // checked as well.
  if (result == 0 && stopped_at == text.size()) {
    bytes.resize(length);
    return bytes;
  }
  if (result == 0 || (end && stopped_at < text.size())) {
    char message[96];
    std::snprintf(message, sizeof message, "invalid Base64: unexpected byte 0x%02X at offset %zu",
                  static_cast<unsigned>(static_cast<unsigned char>(text[stopped_at])), stopped_at);
    return std::unexpected(std::string(message));
  }
  return std::unexpected("invalid Base64: the text is incomplete or wrongly padded");
}

}  // namespace tamblin::updater
