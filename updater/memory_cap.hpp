// A ceiling on the memory of the running process, for a process that works
// on data a hostile party may have shaped (the administrator step).
#pragma once
#include <cstddef>

namespace tamblin::updater {

// Sanitizers map terabytes of shadow memory: no cap fits beside them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryCapApplies = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMemoryCapApplies = false;
#else
inline constexpr bool kMemoryCapApplies = true;
#endif
#else
inline constexpr bool kMemoryCapApplies = true;
#endif

// Caps the process's data (heap and private mappings) at `bytes` for the
// rest of its life: an allocation beyond it fails instead of growing the
// process. False, with errno set, when the cap could not be set. Without
// kMemoryCapApplies it sets none.
bool cap_process_memory(std::size_t bytes);

}  // namespace tamblin::updater
