// Globs: the pattern on the first line, the text after it.
#include "permissions/glob.hpp"
#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [pattern, text] = tamblin::fuzz::split_line(tamblin::fuzz::text_of(data, size));
  auto glob = tamblin::permissions::Glob::parse(pattern);
  if (glob) (void)glob->matches(text);
  return 0;
}
