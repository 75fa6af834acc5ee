// What the updater benchmarks share: files, Base64 and quiet child programs.
#pragma once
#include <filesystem>
#include <optional>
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

// The two arguments every updater benchmark takes: a size in MiB and a number
// of rounds. Prints the usage line and answers nothing when they are not
// positive or libsodium cannot start.
struct SizeAndRounds {
  long size_mib;
  int rounds;
};
std::optional<SizeAndRounds> size_and_rounds(int argc, char** argv, long default_size_mib);

// A new empty folder inside `parent`, named after `label`; nothing when it
// cannot be made.
std::optional<std::filesystem::path> scratch_folder(const std::filesystem::path& parent, const std::string& label);

}  // namespace tamblin::bench
