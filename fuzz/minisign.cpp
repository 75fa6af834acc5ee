// Minisign public-key and signature files as text.
#include "fuzz/input.hpp"
#include "updater/minisign_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tamblin::fuzz::text_of(data, size);
  (void)tamblin::updater::read_minisign_public_key(text);
  (void)tamblin::updater::read_minisign_signature(text);
  return 0;
}
