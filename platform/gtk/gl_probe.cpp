/*
 * Finds out what kind of GL the display offers. On Wayland it makes a short-lived GLES context and
 * reads the driver's renderer string; on X11 it makes no context and only asks the server for its
 * extensions. The result carries one answer or the other, and is empty when the display cannot be
 * opened. The display connection is closed again before the result is returned.
 */
#include "platform/gtk/gl_probe.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tamblin::platform::gtk {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
using GetString = const unsigned char* (*)(unsigned);

bool wayland_first() {
  // GDK tries Wayland before X11 unless GDK_BACKEND names x11 first.
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (!socket || !*socket) return false;
  const char* backends = std::getenv("GDK_BACKEND");
  if (!backends || !*backends) return true;
  std::string_view list(backends);
  auto wayland = list.find("wayland");
  auto x11 = list.find("x11");
  // With both named, the earlier one wins: "x11,wayland" has x11 at 0 and wayland at 4, so X11 is
  // probed. A list without wayland leads to X11 too.
  return wayland != std::string_view::npos && (x11 == std::string_view::npos || wayland < x11);
}

// A surfaceless GLES context on an initialised display; its renderer string.
std::optional<std::string> renderer_of(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) return std::nullopt;
  EGLConfig config = nullptr;
  // With this extension a context needs no config, and the null one is passed on. Otherwise the
  // first config that can do GLES 2 serves.
  if (!std::strstr(extensions, "EGL_KHR_no_config_context")) {
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) return std::nullopt;
  }
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  std::optional<std::string> renderer;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    if (const unsigned char* text = get_string ? get_string(kGlRenderer) : nullptr)
      renderer = reinterpret_cast<const char*>(text);
    // Unbound first, since EGL puts off destroying a context that is still current. The string has
    // been copied by now.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
  return renderer;
}

std::optional<std::string> egl_renderer(EGLenum platform, void* native) {
  EGLDisplay display = eglGetPlatformDisplay(platform, native, nullptr);
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  std::optional<std::string> renderer;
  if (eglInitialize(display, nullptr, nullptr)) {
    renderer = renderer_of(display);
    eglTerminate(display);
  }
  // Drops what EGL keeps for this thread, such as the API bound in renderer_of.
  eglReleaseThread();
  return renderer;
}

}  // namespace

DisplayGl probe_display_gl() {
  if (wayland_first()) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return {};
    auto renderer = egl_renderer(EGL_PLATFORM_WAYLAND_KHR, display);
    // Comes after EGL has let go of its display, which was built on this connection.
    wl_display_disconnect(display);
    return {renderer, std::nullopt};
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  // Mesa renders on the GPU only through DRI3 or DRI2; NVIDIA's driver
  // through its own GLX extension. Without any of them GL is software.
  int opcode = 0, event = 0, error = 0;
  bool direct = false;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
    direct = direct || XQueryExtension(display, extension, &opcode, &event, &error);
  XCloseDisplay(display);
  return {std::nullopt, direct};
}

}  // namespace tamblin::platform::gtk
