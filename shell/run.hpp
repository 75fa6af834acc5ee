#pragma once
#include <string>
#include <vector>

#include "config/build_settings.hpp"

namespace tamblin {

// Assembles the application and runs it until it ends; never returns.
[[noreturn]] void run();

// The same with explicit build settings, so a build variant (or a test) can
// start from other compiled-in values.
[[noreturn]] void run_with(const BuildSettings& settings);

// With the command-line arguments after the program's name (app links, the
// background argument).
[[noreturn]] void run_with(const BuildSettings& settings, std::vector<std::string> arguments);

}  // namespace tamblin
