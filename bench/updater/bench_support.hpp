// What the updater benchmarks share: files, Base64 and quiet child programs.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::bench {

// One buffer of exactly the file's size, as the updater holds a download;
// ends the process when the file cannot be read whole.
std::string read_whole_file(const std::filesystem::path& path);

std::string base64(std::string_view bytes);

// Runs a program (found on PATH when not a path) to completion with its
// output discarded; answers its exit status.
int run_quietly(std::vector<std::string> args);

}  // namespace tamblin::bench
