// ASCII case rules for protocol text (schemes, hosts, header names): only
// A-Z and a-z fold, whatever the locale, and other bytes pass unchanged.
#pragma once
#include <string>
#include <string_view>

namespace tamblin {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace tamblin
