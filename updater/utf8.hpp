// Strict UTF-8 validation (no overlong forms, surrogates or values above
// U+10FFFF).
#pragma once
#include <string_view>

namespace tamblin::updater {

bool is_valid_utf8(std::string_view bytes);

}  // namespace tamblin::updater
