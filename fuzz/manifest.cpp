// The update manifest, both forms: JSON text read, then this machine's entry chosen.
#include <nlohmann/json.hpp>

#include "fuzz/input.hpp"
#include "updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = nlohmann::json::parse(tamblin::fuzz::text_of(data, size), nullptr, false);
  if (document.is_discarded()) return 0;
  auto manifest = tamblin::updater::read_manifest(document);
  if (!manifest) return 0;
  auto keys = tamblin::updater::target_keys("linux", "x86_64", "app");
  (void)tamblin::updater::choose_platform_entry(*manifest, keys);
  return 0;
}
