#include "platform/gtk/frame_memory.hpp"

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "platform/frame_memory.hpp"

namespace tamblin::platform::gtk {

void keep_frame_memory_for_cpu_drawing() {
  bool variable_set = false;
  for (std::string_view name : kMallocVariables) variable_set |= std::getenv(std::string(name).c_str()) != nullptr;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (allocator_tuned_by_user(tunables ? tunables : "", variable_set)) return;
  // Both, together: setting either one turns off glibc's own adjustment of
  // the other.
  mallopt(M_MMAP_THRESHOLD, kFrameMemoryBlockLimit);
  mallopt(M_TRIM_THRESHOLD, kFrameMemoryKeptFree);
}

}  // namespace tamblin::platform::gtk
