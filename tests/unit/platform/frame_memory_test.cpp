/*
 * Checks which environment settings count as the user's own tuning of the allocator, and that the
 * two frame memory limits are big enough for large windows.
 */
#include "platform/frame_memory.hpp"

#include <gtest/gtest.h>

namespace tamblin::platform {
namespace {

struct Case {
  const char* name;
  const char* glibc_tunables;
  bool malloc_variable_set;
  bool tuned;
};

TEST(FrameMemory, LeavesAnAllocatorTheUserTunedAlone) {
  const Case cases[] = {
      {"nothing set", "", false, false},
      {"a malloc variable", "", true, true},
      {"a malloc tunable", "glibc.malloc.trim_threshold=131072", false, true},
      {"a malloc tunable among others", "glibc.cpu.hwcaps=-AVX512F:glibc.malloc.arena_max=2", false, true},
      {"only other tunables", "glibc.cpu.hwcaps=-AVX512F:glibc.rtld.optional_static_tls=512", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Either sign is enough: the flag alone, or a glibc.malloc entry at any position in the
    // colon-separated list. Tunables of other glibc parts must not count.
    EXPECT_EQ(allocator_tuned_by_user(c.glibc_tunables, c.malloc_variable_set), c.tuned);
  }
}

TEST(FrameMemory, KeepsTheFramesOfLargeWindows) {
  constexpr long kBytesPerPixel = 4;
  // glibc refuses a larger mmap threshold on 64-bit.
  EXPECT_LE(kFrameMemoryBlockLimit, 32L << 20);
  // One 3840 by 2160 frame takes 33,177,600 bytes and 32 MiB is 33,554,432, so the limit has only
  // a narrow range to move in.
  EXPECT_GE(kFrameMemoryBlockLimit, 3840L * 2160 * kBytesPerPixel);
  // Three frames of 2560 by 1600 come to 49,152,000 bytes.
  EXPECT_GE(kFrameMemoryKeptFree, 3 * 2560L * 1600 * kBytesPerPixel);
}

}  // namespace
}  // namespace tamblin::platform
