/*
 * Checks how the memory limit of a page follows from the machine's memory and an optional user
 * setting. The machine's size gives a default between a floor and a cap, and the setting may then
 * only lower it. The thresholds returned with the limit must be in rising order.
 */
#include "platform/page_memory.hpp"

#include <gtest/gtest.h>

namespace tamblin::platform {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(PageMemory, TheLimitIsHalfTheMachineBetweenTheFloorAndTheCap) {
  struct Case {
    std::uint64_t machine;
    std::uint64_t limit_mib;
  };
  // A machine of 6 GiB has 6144 MiB, and half is 3072. Half of 1536 MiB is 768, which the floor
  // lifts to 1024, but on a machine of 768 MiB the floor itself gives way to the machine's size.
  const Case cases[] = {
      {64 * kGiB, 4096},  // capped
      {8 * kGiB, 4096},
      {6 * kGiB, 3072},
      {4 * kGiB, 2048},
      {2 * kGiB, 1024},
      {1536 * kMiB, 1024},  // the floor
      {768 * kMiB, 768},    // never more than the machine has
      {0, 1024},            // a machine that reports nothing
  };
  for (const Case& c : cases) EXPECT_EQ(page_memory_limits(c.machine, std::nullopt).limit_mib, c.limit_mib) << c.machine;
}

TEST(PageMemory, TheEngineGivesMemoryBackBeforeItEndsThePage) {
  PageMemoryLimits limits = page_memory_limits(16 * kGiB, std::nullopt);
  // Both milder thresholds must lie strictly below the kill threshold of 1.0. If one reached it,
  // the page would end before that step had a chance to free memory.
  EXPECT_LT(0.0, limits.conservative);
  EXPECT_LT(limits.conservative, limits.strict);
  EXPECT_LT(limits.strict, 1.0);
  EXPECT_GT(limits.kill, limits.strict);
  EXPECT_EQ(limits.kill, 1.0);
  EXPECT_GT(limits.poll_seconds, 0.0);
  EXPECT_FALSE(limits.lowered);
}

TEST(PageMemory, TheSettingOnlyLowersTheLimit) {
  struct Case {
    const char* setting;
    std::uint64_t limit_mib;
    bool lowered;
  };
  const Case cases[] = {
      {"300", 300, true},
      {"64", 64, true},
      {"63", 4096, false},      // too low to start a page
      {"8192", 4096, false},    // never raises
      {"4096", 4096, false},
      {"300MiB", 4096, false},  // not a number
      {"-1", 4096, false},
      {"", 4096, false},
      {"99999999999999999999999", 4096, false},
  };
  for (const Case& c : cases) {
    // With 16 GiB the limit is 4096 without a setting, so a refused setting shows up as 4096 with
    // lowered still false. The 23-digit number does not fit 64 bits and must be refused, not
    // wrapped to a small value.
    PageMemoryLimits limits = page_memory_limits(16 * kGiB, c.setting);
    EXPECT_EQ(limits.limit_mib, c.limit_mib) << c.setting;
    EXPECT_EQ(limits.lowered, c.lowered) << c.setting;
  }
}

}  // namespace
}  // namespace tamblin::platform
