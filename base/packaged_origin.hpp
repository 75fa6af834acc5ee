// The shell's own origin: the packaged pages are served there, and pages of
// that origin are the shell's own in every check that asks.
#pragma once
#include <string_view>

namespace tamblin {

inline constexpr std::string_view kPackagedScheme = "shell";
inline constexpr std::string_view kPackagedHost = "localhost";
inline constexpr std::string_view kPackagedOrigin = "shell://localhost";

}  // namespace tamblin
