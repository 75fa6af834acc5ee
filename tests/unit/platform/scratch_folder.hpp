// A fresh folder under the temporary folder for one test, removed with it.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tamblin::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // that ends with them.
    std::string pattern = (std::filesystem::temp_directory_path() / "tamblin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken away its own rights to the folder, and without them remove_all could
    // not list or delete what is inside. Errors go to a code because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_text(const std::filesystem::path& file) {
  // A file that can't be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t entries_in(const std::filesystem::path& folder) {
  std::size_t count = 0;
  // Counts direct children only; a subfolder is one entry, whatever it holds.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace tamblin::testing
