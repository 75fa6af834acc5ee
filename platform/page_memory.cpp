/*
 * Works out one page's memory limit in MiB from the machine's memory and an optional setting that
 * can only lower it.
 */
#include "platform/page_memory.hpp"

#include <algorithm>
#include <charconv>

namespace tamblin::platform {

PageMemoryLimits page_memory_limits(std::uint64_t machine_bytes, std::optional<std::string_view> setting) {
  PageMemoryLimits limits;
  const std::uint64_t machine_mib = machine_bytes / (1024 * 1024);
  // 16384 MiB halves to 8192 and is capped at 4096; 512 MiB is raised to 1024, then brought back
  // to 512 below.
  std::uint64_t limit = std::min(std::max(machine_mib / 2, kPageMemoryFloorMiB), kPageMemoryCapMiB);
  // A machine that reports nothing keeps the floor rather than no limit.
  if (machine_mib > 0) limit = std::min(limit, machine_mib);
  if (setting) {
    std::uint64_t asked = 0;
    auto [end, error] = std::from_chars(setting->data(), setting->data() + setting->size(), asked);
    // The whole text must be digits: "512x" stops early and is ignored.
    if (error == std::errc() && end == setting->data() + setting->size() && asked >= kPageMemoryLowestSettingMiB &&
        asked < limit) {
      limit = asked;
      limits.lowered = true;
    }
  }
  limits.limit_mib = limit;
  return limits;
}

}  // namespace tamblin::platform
