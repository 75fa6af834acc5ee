// Update archives unpacked into a scratch folder, emptied after each input.
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <string>

#include "fuzz/input.hpp"
#include "updater/unpack.hpp"

namespace {

// Made once per run and removed when the run ends.
const std::filesystem::path& scratch_root() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tamblin-fuzz-unpack.XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return std::filesystem::path(pattern);
  }();
  static const bool removed_at_exit = [] {
    return std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_root(), ignored);
    }) == 0;
  }();
  (void)removed_at_exit;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path destination = scratch_root() / "out";
  std::filesystem::create_directory(destination);
  (void)tamblin::updater::unpack_update_archive(tamblin::fuzz::text_of(data, size), destination);
  std::error_code ignored;
  std::filesystem::remove_all(destination, ignored);
  return 0;
}
