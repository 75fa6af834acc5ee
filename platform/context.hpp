// What the application is built from: the parts of the generated context
// that the platform consumes, in the platform's own terms.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/command.hpp"
#include "platform/scheme.hpp"
#include "platform/window_definition.hpp"

namespace tamblin::platform {

struct Icon {
  std::span<const std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
  std::uint32_t width = 0, height = 0;
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain application id
  std::string website;     // shown in the About panel
  std::vector<WindowDefinition> windows;
  Icon default_window_icon;
  SchemeHandler assets;  // serves the asset origin
  AccessCheck access;    // the permission table's decision for a command
  // Languages pages are offered (navigator.languages); empty: the system's.
  std::vector<std::string> languages;
};

}  // namespace tamblin::platform
