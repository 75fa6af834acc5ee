#pragma once
#include <expected>
#include <string>

#include "config/generated_context.hpp"

namespace tamblin {

// Builds the generated context on its own thread with an 8 MiB stack and
// waits for it. The outer error is a thread failure, the inner one the
// context's own.
std::expected<std::expected<config::GeneratedContext, std::string>, std::string> create_context_on_thread(
    const BuildSettings& settings);

}  // namespace tamblin
