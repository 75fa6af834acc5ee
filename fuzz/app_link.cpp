// Links into the app, as any program on the desktop may hand them over. An
// accepted link must always lead to the service's own origin.
#include <cstdlib>

#include "fuzz/input.hpp"
#include "shell/app_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto address = tamblin::app_link_address(tamblin::fuzz::text_of(data, size), "tamblin.app");
  if (address && !address->starts_with("https://tamblin.app/")) std::abort();
  return 0;
}
