/*
 * Measures the interval from the last line let through, not from the last occurrence, so a steady
 * stream still gets a line out each interval.
 */
#include "platform/rate_limited_line.hpp"

namespace tamblin::platform {

RateLimitedLine::RateLimitedLine(std::string text, Clock::duration interval)
    : text_(std::move(text)), interval_(interval) {}

std::optional<std::string> RateLimitedLine::occur(Clock::time_point now) {
  // The first occurrence finds last_ empty and passes at once.
  if (last_ && now - *last_ < interval_) {
    ++held_back_;
    return std::nullopt;
  }
  last_ = now;
  std::string line = text_;
  if (held_back_) line += " (and " + std::to_string(held_back_) + " more since the last such line)";
  held_back_ = 0;
  return line;
}

}  // namespace tamblin::platform
