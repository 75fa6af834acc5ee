// Brotli streams as packaged assets are decoded, with a small size limit.
#include "assets/brotli_decode.hpp"
#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tamblin::assets::brotli_decode(tamblin::fuzz::text_of(data, size), 1u << 20);
  return 0;
}
