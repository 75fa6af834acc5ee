/*
 * Settles whether the windows and the web views draw with GL, in order of precedence: the user's
 * override, then Mesa's environment, then what the display reports. The first rule that decides
 * returns, so the probe callback runs only when the earlier ones are silent. The string tests
 * lower their input first, which makes them case-blind.
 */
#include "platform/drawing_choice.hpp"

#include <algorithm>
#include <array>

#include "base/ascii.hpp"

namespace tamblin::platform {

bool is_software_renderer(std::string_view renderer) {
  // Mesa's CPU drivers, the software fallbacks of the classic DRI loaders,
  // and the CPU rasterisers that Windows and macOS expose to guests.
  static constexpr std::array<std::string_view, 7> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swr ", "basic render driver", "software renderer"};
  // The added space lets the marker "swr " match a name that ends there: "SWR" becomes "swr ".
  std::string text = ascii_lowered(renderer) + " ";
  return std::ranges::any_of(kSoftware, [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

bool mesa_forced_to_software(std::string_view always_software, std::string_view gallium_driver) {
  std::string always = ascii_lowered(always_software);
  // Values other than these count as true, so "1" and "off" both force software.
  bool forced = !always.empty() && always != "0" && always != "false" && always != "no";
  std::string driver = ascii_lowered(gallium_driver);
  return forced || driver == "llvmpipe" || driver == "softpipe" || driver == "swr";
}

DrawingChoice choose_drawing(const DrawingInputs& inputs) {
  auto software = [&](bool asked, std::string reason) {
    // A user who set GTK's renderer keeps it; the web views still follow.
    return DrawingChoice{!inputs.toolkit_renderer_set, true, asked, std::move(reason)};
  };
  if (inputs.override_value) {
    std::string value = ascii_lowered(*inputs.override_value);
    if (value == "software") return software(true, "asked for software drawing");
    if (value == "gpu") return {false, false, true, "asked for GL drawing"};
  }
  if (inputs.gl_forced_to_software) return software(false, "software GL: Mesa told to render in software");
  DisplayGl display = inputs.probe_display ? inputs.probe_display() : DisplayGl{};
  if (display.renderer) {
    if (is_software_renderer(*display.renderer)) return software(false, "software GL: " + *display.renderer);
    return {false, false, false, "GL: " + *display.renderer};
  }
  // An unset optional equals neither false nor true, so a display that reported nothing passes
  // both tests and reaches the last return.
  if (display.x11_direct_rendering == false)
    return software(false, "software GL: the X server offers no direct rendering");
  if (display.x11_direct_rendering == true) return {false, false, false, "GL: the X server offers direct rendering"};
  return {false, false, false, "no GL on the display"};
}

}  // namespace tamblin::platform
