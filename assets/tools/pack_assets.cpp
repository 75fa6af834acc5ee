// Build tool: compresses the page files and writes the C++ source that
// holds the packaged-asset table and its script hashes.
//
//   pack_assets <output.cpp> <key>=<file> ...
//
// Each key is an asset key such as "/index.html". Every file ending ".js"
// or ".mjs" also gets a script hash expression.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Input {
  std::string key;
  std::string path;
};

struct PackedAsset {
  std::string key;
  std::size_t plain_size = 0;
  std::string compressed;
};

std::expected<Input, std::string> parse_argument(std::string_view argument) {
  const auto eq = argument.find('=');
  // Keys go into C++ string literals unescaped, so quotes and backslashes are refused.
  if (eq == std::string_view::npos || argument.front() != '/' ||
      argument.substr(0, eq).find_first_of("\"\\") != std::string_view::npos) {
    return std::unexpected("expected /key=path, got \"" + std::string(argument) + "\"");
  }
  return Input{std::string(argument.substr(0, eq)), std::string(argument.substr(eq + 1))};
}

std::expected<std::string, std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::expected<std::string, std::string> compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t out_size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
      reinterpret_cast<const std::uint8_t*>(plain.data()), &out_size,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok || out_size == 0) return std::unexpected(std::string("brotli compression failed"));
  out.resize(out_size);
  return out;
}

// "'sha256-" + Base64 (with padding) of the SHA-256 digest + "'".
std::string script_hash_expression(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES,
                                        sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

bool is_script(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

// Octal escapes keep every byte exact (no digit can extend an escape past
// three) and the literal's length includes embedded NULs.
std::string cpp_literal(std::string_view bytes) {
  if (bytes.empty()) return "\"\"sv";
  std::string out;
  constexpr std::size_t kBytesPerLine = 24;
  for (std::size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
    out += "\n    \"";
    for (const char c : bytes.substr(i, kBytesPerLine)) {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + (b >> 6)));
      out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (b & 7)));
    }
    out += '"';
  }
  out += "sv";
  return out;
}

std::string generate_source(const std::vector<PackedAsset>& assets,
                            const std::vector<std::string>& script_hashes) {
  std::ostringstream src;
  src << "// Generated at build time by pack_assets; do not edit.\n"
         "#include \"assets/assets.hpp\"\n\n"
         "namespace tamblin::assets {\n"
         "namespace {\n\n"
         "using namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    src << "// " << assets[i].key << ": " << assets[i].plain_size << " bytes, "
        << assets[i].compressed.size() << " compressed\n"
        << "constexpr std::string_view kAsset" << i << " =" << cpp_literal(assets[i].compressed)
        << ";\n\n";
  }
  src << "constexpr AssetTable::Entry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    src << "    {\"" << assets[i].key << "\"sv, kAsset" << i << "},\n";
  }
  src << "};\n\n";
  src << "constexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& hash : script_hashes) src << "    \"" << hash << "\"sv,\n";
  if (script_hashes.empty()) src << "    \"\"sv,\n";
  src << "};\n\n"
         "// No packaged page carries inline-script hashes.\n"
         "constexpr AssetTable kTable{kEntries, std::span(kScriptHashes).first("
      << script_hashes.size()
      << ")};\n\n"
         "}  // namespace\n\n"
         "const AssetTable& packaged_assets() { return kTable; }\n\n"
         "}  // namespace tamblin::assets\n";
  return src.str();
}

std::expected<void, std::string> run(int argc, char** argv) {
  if (argc < 3) return std::unexpected(std::string("usage: pack_assets <output.cpp> <key>=<file> ..."));
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium failed to initialise"));

  std::vector<Input> inputs;
  for (int i = 2; i < argc; ++i) {
    auto input = parse_argument(argv[i]);
    if (!input) return std::unexpected(input.error());
    inputs.push_back(std::move(*input));
  }
  std::ranges::sort(inputs, {}, &Input::key);
  if (std::ranges::adjacent_find(inputs, {}, &Input::key) != inputs.end()) {
    return std::unexpected(std::string("duplicate asset key"));
  }

  std::vector<PackedAsset> assets;
  std::vector<std::string> script_hashes;
  for (const Input& input : inputs) {
    auto plain = read_file(input.path);
    if (!plain) return std::unexpected(plain.error());
    auto compressed = compress(*plain);
    if (!compressed) return std::unexpected(input.key + ": " + compressed.error());
    if (is_script(input.key)) script_hashes.push_back(script_hash_expression(*plain));
    assets.push_back({input.key, plain->size(), std::move(*compressed)});
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << generate_source(assets, script_hashes);
  if (!out.flush()) return std::unexpected(std::string("cannot write ") + argv[1]);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = run(argc, argv); !done) {
    std::cerr << "pack_assets: " << done.error() << '\n';
    return 1;
  }
  return 0;
}
