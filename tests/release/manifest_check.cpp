// Reads a release's update manifest the way the shell's updater does: the
// manifest rules, this build's platform entry, and the archive's signature
// against a public key. Prints "<version> <url>"; exits 1 with the updater's
// own text when the shell would refuse the release.
// Usage: release_manifest_check MANIFEST ARCHIVE PUBLIC_KEY
// (PUBLIC_KEY: Base64 of the minisign public-key file, as the build takes it)
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "config/build_settings.hpp"
#include "updater/manifest.hpp"
#include "updater/signature.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int refuse(const std::string& message) {
  std::cout << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tamblin;
  if (argc != 4) return refuse("usage: release_manifest_check MANIFEST ARCHIVE PUBLIC_KEY");
  const auto document = nlohmann::json::parse(read_file(argv[1]), nullptr, false);
  if (document.is_discarded()) return refuse("the manifest is not JSON");
  auto manifest = updater::read_manifest(document);
  if (!manifest) return refuse(manifest.error());
  const auto keys = updater::target_keys(kBuildSettings.update_target, kBuildSettings.update_arch,
                                         kBuildSettings.update_bundle_type);
  auto entry = updater::choose_platform_entry(*manifest, keys);
  if (!entry) return refuse(entry.error());
  const std::string archive = read_file(argv[2]);
  const std::span bytes(reinterpret_cast<const unsigned char*>(archive.data()), archive.size());
  if (auto verified = updater::verify_update_signature(bytes, entry->signature, argv[3]);
      !verified)
    return refuse(verified.error());
  std::cout << manifest->version.to_string() << " " << entry->url << "\n";
  return 0;
}
