/*
 * Sets the soft and hard data limits alike, so an unprivileged process cannot raise them again.
 */
#include "updater/memory_cap.hpp"

#include <sys/resource.h>

namespace tamblin::updater {

bool cap_process_memory(std::size_t bytes) {
  if (!kMemoryCapApplies) return true;
  const rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
  return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

}  // namespace tamblin::updater
