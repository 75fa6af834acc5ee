// How much memory one page's web process may take before the engine stops
// it. The engine's own default never stops a page, whatever it takes: a
// page that keeps allocating runs the machine into swap. The limit comes
// from the machine's memory; on the way to it the engine first gives back
// what it can spare (caches), then what it must, and at the limit it ends
// the process, which the window's recovery state then reports. Pure logic;
// the backend hands the figures to the engine.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamblin::platform {

// No page takes more than this, whatever the machine has.
inline constexpr std::uint64_t kPageMemoryCapMiB = 4096;
// Nor less, unless the machine itself has less.
inline constexpr std::uint64_t kPageMemoryFloorMiB = 1024;
// The variable that lowers the limit (never raises it), in MiB: for tests,
// which must not wait for gigabytes to be allocated.
inline constexpr std::string_view kPageMemoryLimitVariable = "TAMBLIN_PAGE_MEMORY_LIMIT_MIB";
// Below this a page could not even start; a lower setting is not taken.
inline constexpr std::uint64_t kPageMemoryLowestSettingMiB = 64;

struct PageMemoryLimits {
  std::uint64_t limit_mib = 0;
  // Fractions of the limit: where the engine starts giving back memory it
  // can spare, where it gives back all it can, and where it ends the process.
  double conservative = 0.5;
  double strict = 0.75;
  double kill = 1.0;
  // How often the engine measures the process: its own default. Each
  // measurement costs the web process about 25 ms of CPU and a wakeup; every
  // 5 s that was four times the idle window's CPU and a fifth of its hidden
  // wakeups (bench/README.md, "The page memory limit").
  double poll_seconds = 30;
  // The variable's setting was taken.
  bool lowered = false;

  bool operator==(const PageMemoryLimits&) const = default;
};

// Half the machine's memory, at least the floor (or all of it on a smaller
// machine) and at most the cap; the variable's value, when it is a number
// of MiB at least kPageMemoryLowestSettingMiB, lowers it.
PageMemoryLimits page_memory_limits(std::uint64_t machine_bytes, std::optional<std::string_view> setting);

}  // namespace tamblin::platform
