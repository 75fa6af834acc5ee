/*
 * Builds a web context from the machine's physical memory and an optional environment setting:
 * page_memory_limits works out the numbers, and they reach the engine as a settings object handed
 * over while the context is constructed.
 */
#include "platform/gtk/page_memory_settings.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/page_memory.hpp"

namespace tamblin::platform::gtk {

ObjectRef<WebKitWebContext> make_web_context_with_memory_limit() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  // Zero stands for an unknown size, as sysconf returns -1 on failure. Both factors are widened
  // first: 4194304 pages of 4096 bytes make 17179869184, too much for 32 bits.
  std::uint64_t machine = pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : 0;
  // An unset variable becomes nullopt, while one set to nothing is passed on as an empty view.
  const char* setting = std::getenv(std::string(kPageMemoryLimitVariable).c_str());
  PageMemoryLimits limits =
      page_memory_limits(machine, setting ? std::optional<std::string_view>(setting) : std::nullopt);
  if (limits.lowered)
    std::fprintf(stderr, "tamblin: a page may use %llu MiB (lowered by %s)\n",
                 static_cast<unsigned long long>(limits.limit_mib), std::string(kPageMemoryLimitVariable).c_str());
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<guint>(limits.limit_mib));
  // Strict before conservative would be refused: the engine wants them in
  // rising order, and the kill point above the strict one.
  webkit_memory_pressure_settings_set_strict_threshold(settings, limits.strict);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, limits.conservative);
  webkit_memory_pressure_settings_set_kill_threshold(settings, limits.kill);
  webkit_memory_pressure_settings_set_poll_interval(settings, limits.poll_seconds);
  auto context = ObjectRef<WebKitWebContext>::adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr)));
  webkit_memory_pressure_settings_free(settings);
  return context;
}

}  // namespace tamblin::platform::gtk
