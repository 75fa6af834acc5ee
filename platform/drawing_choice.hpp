// How the windows draw, chosen from the display's GL before the toolkit
// starts. Pure logic: the GTK backend probes the display and applies it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamblin::platform {

// The environment variable a user sets to choose for themselves:
// "software" draws without GL, "gpu" keeps the toolkit's GL defaults,
// anything else (or unset) decides from the display.
inline constexpr std::string_view kDrawingOverrideVariable = "TAMBLIN_DRAWING";

struct DrawingChoice {
  // GTK draws its windows with cairo instead of GL.
  bool cairo_renderer = false;
  // The web views never composite with GL.
  bool web_acceleration_never = false;
  // The user's override decided, not the display.
  bool asked = false;
  // Why, in a few words, for the log line.
  std::string reason;
  // Freed frame memory is kept for the next frame (set where it is applied,
  // see platform/frame_memory.hpp).
  bool frame_memory_kept = false;
  // Environment variables the window's process changed for itself only,
  // with the values its web processes must have back (nullopt: unset).
  std::vector<std::pair<std::string, std::optional<std::string>>> page_process_environment = {};

  bool operator==(const DrawingChoice&) const = default;
};

// What the display says about its GL. On X11 the server's extensions are
// enough and cost no driver load: without DRI2, DRI3 or NVIDIA's GLX, Mesa
// can only rasterise on the CPU. Elsewhere a throwaway context is asked for
// its renderer string.
struct DisplayGl {
  std::optional<std::string> renderer;
  std::optional<bool> x11_direct_rendering;
};

struct DrawingInputs {
  // The override variable's value, if set.
  std::optional<std::string> override_value;
  // GTK's own renderer variable is set: the user already chose for GTK.
  bool toolkit_renderer_set = false;
  // Mesa told to render in software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER).
  bool gl_forced_to_software = false;
  // Asks the display; called only when nothing above decides.
  std::function<DisplayGl()> probe_display;
};

// True for renderers that rasterise on the CPU (llvmpipe, softpipe and
// their kin), where GL drawing costs memory and time instead of saving them.
bool is_software_renderer(std::string_view renderer);

// Mesa's own switches: LIBGL_ALWAYS_SOFTWARE set to a true value, or
// GALLIUM_DRIVER naming a CPU driver. Unset values are empty.
bool mesa_forced_to_software(std::string_view always_software, std::string_view gallium_driver);

DrawingChoice choose_drawing(const DrawingInputs& inputs);

}  // namespace tamblin::platform
