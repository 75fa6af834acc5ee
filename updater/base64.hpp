// Strict standard Base64 (RFC 4648 alphabet, padding required, nothing else
// allowed in the text, line breaks included).
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace tamblin::updater {

std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace tamblin::updater
