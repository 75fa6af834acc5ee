// Prints requests per second for each packaged asset: the asset-scheme
// handler (fresh streaming decompression per request, as shipped) beside
//   disk:     reading the same uncompressed file with std::ifstream, and
//   one-shot: BrotliDecoderDecompress of an equally compressed stream into a
//             buffer of the known final size.
// Each figure is the median of several timed rounds; the contenders
// alternate within a round so that they share the machine's conditions.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "assets/assets.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Work = std::function<std::size_t()>;

constexpr int kRounds = 15;
constexpr auto kRoundTarget = std::chrono::milliseconds(50);

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

struct Contender {
  Work work;
  int iterations = 1;
  std::vector<double> rates;
};

// Doubles the iteration count until one batch takes about a round's target.
int calibrate(const Work& work, std::size_t& sink) {
  for (int iterations = 1;; iterations *= 2) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) sink += work();
    if (Clock::now() - start >= kRoundTarget) return iterations;
  }
}

double requests_per_second(const Work& work, int iterations, std::size_t& sink) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) sink += work();
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return iterations / elapsed.count();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same settings the build uses for the packaged table.
std::string compress_like_the_build(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

std::size_t decompress_one_shot(const std::string& stream, std::size_t plain_size) {
  std::string out(plain_size, '\0');
  std::size_t size = out.size();
  BrotliDecoderDecompress(stream.size(), reinterpret_cast<const std::uint8_t*>(stream.data()),
                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
  return size;
}

}  // namespace

int main() {
  const auto& table = tamblin::assets::packaged_assets();
  std::size_t sink = 0;  // keeps the measured work observable
  std::printf("%-12s %7s %7s %13s %13s %7s %13s %7s\n", "asset", "bytes", "brotli",
              "serve req/s", "disk req/s", "ratio", "1-shot req/s", "ratio");
  for (const std::string name : {"index.html", "desktop.css", "desktop.js"}) {
    const std::string path = std::string(TAMBLIN_PAGE_DIR) + "/" + name;
    const std::string url = "shell://localhost/" + name;
    const std::string plain = read_file(path);
    const std::string stream = compress_like_the_build(plain);
    if (tamblin::assets::serve_request(table, url).body != plain) {
      std::fprintf(stderr, "%s: served bytes differ from %s\n", name.c_str(), path.c_str());
      return 1;
    }

    std::vector<Contender> contenders{
        {[&] { return tamblin::assets::serve_request(table, url).body.size(); }, 1, {}},
        {[&] { return read_file(path).size(); }, 1, {}},
        {[&] { return decompress_one_shot(stream, plain.size()); }, 1, {}},
    };
    for (auto& c : contenders) c.iterations = calibrate(c.work, sink);
    for (int round = 0; round < kRounds; ++round) {
      for (auto& c : contenders) c.rates.push_back(requests_per_second(c.work, c.iterations, sink));
    }
    const double serve = median(contenders[0].rates);
    const double disk = median(contenders[1].rates);
    const double one_shot = median(contenders[2].rates);
    std::printf("%-12s %7zu %7zu %13.0f %13.0f %7.2f %13.0f %7.2f\n", name.c_str(), plain.size(),
                stream.size(), serve, disk, serve / disk, one_shot, serve / one_shot);
  }
  std::printf("ratio: serve / peer (above 1 means the handler is faster); medians of %d rounds\n",
              kRounds);
  std::fprintf(stderr, "(checksum %zu)\n", sink);
  return 0;
}
