/*
 * Fills a template in one pass; filled-in values are not scanned again for places.
 */
#include "base/message.hpp"

namespace tamblin {

std::string fill(std::string_view text, std::span<const std::string> values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign at the very end is kept as text.
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    std::size_t at = i + 1;
    if (text[at] == '%') {
      out += '%';
      i = at;
      continue;
    }
    std::size_t which = next;
    std::size_t digits = at;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    bool numbered = digits > at && digits + 1 < text.size() && text[digits] == '$' && text[digits + 1] == 's';
    if (numbered) {
      // Numbered places count from 1, so "%2$s" reads values[1]; `next` stays put.
      which = std::stoul(std::string(text.substr(at, digits - at))) - 1;
      i = digits + 1;
    } else if (text[at] == 's') {
      ++next;
      i = at;
    } else {
      out += '%';
      continue;
    }
    // A place without a value adds nothing.
    if (which < values.size()) out += values[which];
  }
  return out;
}

}  // namespace tamblin
