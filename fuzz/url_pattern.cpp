// URL patterns of the permission table and their matching: the pattern on the
// first line, the address after it.
#include "permissions/url_pattern.hpp"
#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [pattern, address] = tamblin::fuzz::split_line(tamblin::fuzz::text_of(data, size));
  auto parsed = tamblin::permissions::UrlPattern::parse(pattern);
  if (parsed) (void)parsed->matches(address);
  return 0;
}
