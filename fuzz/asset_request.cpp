// Requests on the asset scheme: the address's path, its percent-decoding and
// the packaged asset it names (decompressed).
#include "assets/assets.hpp"
#include "assets/percent_decode.hpp"
#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tamblin::fuzz::text_of(data, size);
  const auto& assets = tamblin::assets::packaged_assets();
  (void)tamblin::assets::percent_decode_utf8(text);
  (void)tamblin::assets::serve_request(assets, text);
  (void)tamblin::assets::get_asset(assets, text);
  return 0;
}
