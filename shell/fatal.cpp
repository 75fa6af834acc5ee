/*
 * Prints by explicit length, as a string_view need not end in a null, then exits.
 */
#include "shell/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace tamblin {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(101);
}

}  // namespace tamblin
