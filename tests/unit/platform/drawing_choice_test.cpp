#include "platform/drawing_choice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamblin::platform {
namespace {

const DisplayGl kXvfb{std::nullopt, false};         // an X server without DRI: Xvfb, Xvnc, xrdp
const DisplayGl kX11Gpu{std::nullopt, true};        // DRI2, DRI3 or NVIDIA's GLX
DisplayGl gl(const char* renderer) { return {renderer, std::nullopt}; }

struct Case {
  const char* name;
  std::optional<std::string> override_value;
  bool toolkit_renderer_set;
  bool mesa_forced;
  DisplayGl display;  // what the display reports
  bool cairo;
  bool never;
  bool probed;  // the display was asked
};

const Case kCases[] = {
    // Software GL as Mesa, VMs and remote sessions report it.
    {"llvmpipe", {}, false, false, gl("llvmpipe (LLVM 15.0.6, 256 bits)"), true, true, true},
    {"softpipe", {}, false, false, gl("softpipe"), true, true, true},
    {"swrast", {}, false, false, gl("Mesa DRI swrast"), true, true, true},
    {"classic software rasterizer", {}, false, false, gl("Software Rasterizer"), true, true, true},
    {"swr", {}, false, false, gl("SWR AVX2 (LLVM 11.0.1, 256 bits)"), true, true, true},
    {"windows guest rasteriser", {}, false, false, gl("D3D12 (Microsoft Basic Render Driver)"), true, true, true},
    {"apple software renderer", {}, false, false, gl("Apple Software Renderer"), true, true, true},
    {"X server without direct rendering", {}, false, false, kXvfb, true, true, true},
    // A user who set GTK's renderer keeps it; the web views still go without GL.
    {"llvmpipe, GSK_RENDERER set", {}, true, false, gl("llvmpipe (LLVM 15.0.6, 256 bits)"), false, true, true},
    {"Xvfb, GSK_RENDERER set", {}, true, false, kXvfb, false, true, true},
    // Real GPUs, host-accelerated guests: the defaults.
    {"intel", {}, false, false, gl("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), false, false, true},
    {"amd", {}, false, false, gl("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)"), false, false,
     true},
    {"nvidia", {}, false, false, gl("NVIDIA GeForce RTX 3060/PCIe/SSE2"), false, false, true},
    {"virgl", {}, false, false, gl("virgl (NVIDIA GeForce RTX 3060/PCIe/SSE2)"), false, false, true},
    {"apple m1", {}, false, false, gl("Apple M1"), false, false, true},
    {"X server with direct rendering", {}, false, false, kX11Gpu, false, false, true},
    // Nothing answers: the toolkit's own fallbacks apply.
    {"no GL", {}, false, false, DisplayGl{}, false, false, true},
    // Mesa told to use the CPU on a GPU display.
    {"Mesa forced to software", {}, false, true, kX11Gpu, true, true, false},
    // The user's override, in both directions, without asking the display.
    {"asked software on a GPU", "software", false, false, kX11Gpu, true, true, false},
    {"asked software, any case", "Software", false, false, gl("NVIDIA GeForce RTX 3060"), true, true, false},
    {"asked software, GSK_RENDERER set", "software", true, false, kX11Gpu, false, true, false},
    {"asked gpu on llvmpipe", "gpu", false, false, gl("llvmpipe (LLVM 15.0.6, 256 bits)"), false, false, false},
    {"asked gpu on Xvfb", "gpu", false, false, kXvfb, false, false, false},
    {"asked gpu, Mesa forced to software", "gpu", false, true, kXvfb, false, false, false},
    {"unknown override decides from the display", "auto", false, false, kXvfb, true, true, true},
    {"empty override decides from the display", "", false, false, kX11Gpu, false, false, true},
};

TEST(DrawingChoice, FollowsTheDisplayUnlessTheUserChose) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool probed = false;
    DrawingInputs inputs{c.override_value, c.toolkit_renderer_set, c.mesa_forced, [&] {
                           probed = true;
                           return c.display;
                         }};
    DrawingChoice choice = choose_drawing(inputs);
    EXPECT_EQ(choice.cairo_renderer, c.cairo);
    EXPECT_EQ(choice.web_acceleration_never, c.never);
    EXPECT_EQ(probed, c.probed);
    EXPECT_EQ(choice.asked, c.override_value == "software" || c.override_value == "Software" ||
                                c.override_value == "gpu");
    if (c.display.renderer && c.probed) {
      EXPECT_NE(choice.reason.find(*c.display.renderer), std::string::npos) << choice.reason;
    }
  }
}

struct MesaCase {
  const char* always_software;
  const char* gallium_driver;
  bool forced;
};

TEST(DrawingChoice, ReadsMesasSoftwareSwitches) {
  const MesaCase cases[] = {
      {"", "", false},         {"1", "", true},         {"true", "", true},     {"0", "", false},
      {"false", "", false},    {"", "llvmpipe", true},  {"", "softpipe", true}, {"", "iris", false},
      {"", "radeonsi", false}, {"", "zink", false},
  };
  for (const MesaCase& c : cases) {
    SCOPED_TRACE(std::string(c.always_software) + "/" + c.gallium_driver);
    EXPECT_EQ(mesa_forced_to_software(c.always_software, c.gallium_driver), c.forced);
  }
}

}  // namespace
}  // namespace tamblin::platform
