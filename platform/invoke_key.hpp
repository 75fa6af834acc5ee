#pragma once
#include <string>
#include <string_view>

namespace tamblin::platform {

// A fresh per-launch key: 16 bytes from the system's random source, Z85
// encoded (20 characters). Only the top frame's injected scripts know it.
std::string make_invoke_key();

// Z85 (ZeroMQ base-85) text of a byte string whose length is a multiple of 4.
std::string z85_encode(std::string_view bytes);

}  // namespace tamblin::platform
