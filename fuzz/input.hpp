// Splitting one fuzz input into the parts a target needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace tamblin::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed, and the rest (empty when there is none).
inline std::pair<std::string_view, std::string_view> split_line(std::string_view text) {
  auto newline = text.find('\n');
  if (newline == std::string_view::npos) return {text, {}};
  return {text.substr(0, newline), text.substr(newline + 1)};
}

}  // namespace tamblin::fuzz
