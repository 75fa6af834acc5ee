// Versions: two per input (one a line), parsed and compared.
#include "base/semver.hpp"
#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [first, second] = tamblin::fuzz::split_line(tamblin::fuzz::text_of(data, size));
  auto a = tamblin::parse_semver(first);
  auto b = tamblin::parse_semver(second);
  if (a && b) (void)(*a <=> *b);
  return 0;
}
