// Percent-decoding of request paths.
#pragma once
#include <string>
#include <string_view>

namespace tamblin::assets {

// Every "%" followed by two hexadecimal digits becomes that byte; any other
// "%" stays as it is. The bytes are then read as UTF-8, ill-formed sequences
// becoming U+FFFD.
std::string percent_decode_utf8(std::string_view text);

}  // namespace tamblin::assets
