/*
 * Feeds made-up clock readings to the line limiter, so the checks on interval and held-back count
 * take no real time.
 */
#include <gtest/gtest.h>

#include "platform/rate_limited_line.hpp"

namespace tamblin::platform {
namespace {

using namespace std::chrono_literals;

TEST(RateLimitedLine, WritesOncePerIntervalAndCountsWhatItHeldBack) {
  RateLimitedLine line("dropped", 1s);
  const auto start = RateLimitedLine::Clock::time_point{} + 100s;
  struct Step {
    std::chrono::milliseconds at;
    std::optional<std::string> written;
  };
  // The two calls at 1 ms and 999 ms are held back and counted. The line at 1000 ms reports them
  // and restarts the count, so 5000 ms writes the bare text.
  const Step steps[] = {
      {0ms, "dropped"},
      {1ms, std::nullopt},
      {999ms, std::nullopt},
      {1000ms, "dropped (and 2 more since the last such line)"},
      {5000ms, "dropped"},
  };
  for (const Step& step : steps) EXPECT_EQ(line.occur(start + step.at), step.written) << step.at.count();
}

TEST(RateLimitedLine, AFloodWritesAFewLines) {
  RateLimitedLine line("dropped", 1s);
  const auto start = RateLimitedLine::Clock::time_point{} + 100s;
  int written = 0;
  // The last call comes at 999,999 * 45 us, just under 45 s: one line at the start and one in each
  // of the 44 further seconds reached make 45.
  for (int i = 0; i < 1'000'000; ++i)
    if (line.occur(start + std::chrono::microseconds(45 * i))) ++written;
  EXPECT_EQ(written, 45);
}

}  // namespace
}  // namespace tamblin::platform
