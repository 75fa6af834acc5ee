#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace tamblin::assets {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

constexpr std::size_t kWorkingBufferSize = 4096;

}  // namespace

std::optional<std::string> brotli_decode(std::string_view stream, std::size_t max_size) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // Fixed working buffers: the stream is fed and drained in 4 KiB steps so a
  // request never needs more than the result buffer besides them.
  std::array<std::uint8_t, kWorkingBufferSize> in{};
  std::array<std::uint8_t, kWorkingBufferSize> out{};
  std::string result;
  result.reserve(std::min(stream.size(), max_size));

  std::size_t consumed = 0;  // bytes of `stream` copied into `in`
  std::size_t available_in = 0;
  const std::uint8_t* next_in = in.data();
  BrotliDecoderResult status = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;

  while (true) {
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (consumed == stream.size()) return std::nullopt;  // truncated
      available_in = std::min(in.size(), stream.size() - consumed);
      std::copy_n(stream.data() + consumed, available_in, in.data());
      consumed += available_in;
      next_in = in.data();
    }
    std::size_t available_out = out.size();
    std::uint8_t* next_out = out.data();
    status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                           &available_out, &next_out, nullptr);
    const std::size_t produced = out.size() - available_out;
    if (produced > max_size - result.size()) return std::nullopt;
    result.append(reinterpret_cast<const char*>(out.data()), produced);

    switch (status) {
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A stored value is exactly one stream; anything after it is damage.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return result;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
    }
  }
}

}  // namespace tamblin::assets
