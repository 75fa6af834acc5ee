/*
 * Tells whether glibc's malloc is already tuned, from a substring search or the caller's flag.
 */
#include "platform/frame_memory.hpp"

namespace tamblin::platform {

bool allocator_tuned_by_user(std::string_view glibc_tunables, bool malloc_variable_set) {
  return malloc_variable_set || glibc_tunables.find("glibc.malloc.") != std::string_view::npos;
}

}  // namespace tamblin::platform
