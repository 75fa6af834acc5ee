// A diagnostic line that a page can trigger at will, written at most once per
// interval; the ones held back are counted in the next line written.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tamblin::platform {

class RateLimitedLine {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimitedLine(std::string text, Clock::duration interval);

  // The line to write for one more occurrence at `now`, or nothing.
  std::optional<std::string> occur(Clock::time_point now);

 private:
  std::string text_;
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
  std::size_t held_back_ = 0;
};

}  // namespace tamblin::platform
