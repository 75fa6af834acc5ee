#pragma once
#include <string_view>

namespace tamblin {

// A start-up failure: one line on standard error, exit status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace tamblin
