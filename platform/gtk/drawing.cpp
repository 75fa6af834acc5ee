#include "platform/gtk/drawing.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/gtk/frame_memory.hpp"
#include "platform/gtk/gl_probe.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/spare_process.hpp"

namespace tamblin::platform::gtk {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

const char* policy_name(WebKitHardwareAccelerationPolicy policy) {
  switch (policy) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER: return "never";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS: return "always";
    default: return "on demand";
  }
}

void report(GtkWidget* widget, const std::string& reason, bool frame_memory_kept) {
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget));
  // A diagnostic for the debug log (G_MESSAGES_DEBUG=tamblin), not for every start.
  g_debug("drawing (%s): window renderer %s, web view GL %s%s; %s=software or gpu chooses",
               reason.c_str(), renderer ? G_OBJECT_TYPE_NAME(renderer) : "none",
               policy_name(webkit_settings_get_hardware_acceleration_policy(settings)),
               frame_memory_kept ? ", frame memory kept between frames" : "",
               std::string(kDrawingOverrideVariable).c_str());
}

// Adds `flag` to a comma-separated list of GTK's, keeping what the user set.
void add_flag(const char* name, const char* flag) {
  std::string value = environment(name).value_or("");
  if (value.find(flag) != std::string::npos) return;
  if (!value.empty()) value += ",";
  value += flag;
  g_setenv(name, value.c_str(), TRUE);
}

// Neither GTK (drawing with cairo) nor the web views (never compositing with
// GL) draw with GL then, yet both would make a GL context on the way to the
// first page: Mesa's software driver set up twice, with its threads, before
// the first web process can start. Without them the chat is on screen about
// 130 ms sooner in the start-up bench, with 5 MiB less in the window's
// process. The engine hands shared-memory buffers over here either way.
void leave_gl_unopened() {
  // GTK 4.16 moved the switch from its debug flags to its own variable.
  if (gtk_get_major_version() == 4 && gtk_get_minor_version() < 16)
    add_flag("GDK_DEBUG", "gl-disable");
  else
    add_flag("GDK_DISABLE", "gl");
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// libglvnd's list of GL vendors; a file that is no vendor hides them all.
constexpr const char* kGlVendorsVariable = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* kNoGlVendors = "/dev/null";

// Even with neither drawing with GL, the engine opens a GL display in the
// window's process for the web processes it starts, and with it Mesa's
// software driver and the compiler it links (14 MiB of relocated library in
// this process alone). Nothing in the window's process draws with it, so
// the window's process is not shown the drivers at all. The web processes
// need theirs (the engine ends one without a GL display): the shell's
// module puts the variable back in each, so this takes the module.
PageProcessEnvironment hide_gl_drivers_from_window(const std::filesystem::path& web_process_modules) {
  if (web_process_modules.empty()) return {};
  std::optional<std::string> vendors = environment(kGlVendorsVariable);
  g_setenv(kGlVendorsVariable, kNoGlVendors, TRUE);
  return {{kGlVendorsVariable, vendors}};
}

}  // namespace

DrawingChoice choose_drawing_before_gtk(const std::filesystem::path& web_process_modules) {
  DrawingInputs inputs;
  inputs.override_value = environment(std::string(kDrawingOverrideVariable).c_str());
  inputs.toolkit_renderer_set = environment("GSK_RENDERER").has_value();
  inputs.gl_forced_to_software = mesa_forced_to_software(environment("LIBGL_ALWAYS_SOFTWARE").value_or(""),
                                                         environment("GALLIUM_DRIVER").value_or(""));
  inputs.probe_display = probe_display_gl;
  DrawingChoice choice = choose_drawing(inputs);
  // GTK reads its renderer variable when it makes a window's renderer.
  if (choice.cairo_renderer) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    leave_gl_unopened();
    choice.page_process_environment = hide_gl_drivers_from_window(web_process_modules);
    choice.frame_memory_kept = keep_frame_memory_for_cpu_drawing();
  }
  return choice;
}

void apply_drawing(WebKitSettings* settings, const DrawingChoice& choice) {
  if (choice.web_acceleration_never)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void report_drawing_when_realized(WebKitWebView* view, const DrawingChoice& choice) {
  // Silent on a GPU desktop left to its defaults.
  if (!choice.asked && !choice.cairo_renderer && !choice.web_acceleration_never) return;
  // Once: a view that is realized again draws the same way.
  connect_signal<void(GtkWidget*)>(
      view, "realize",
      [reason = choice.reason, kept = choice.frame_memory_kept, reported = false](GtkWidget* widget) mutable {
        if (std::exchange(reported, true)) return;
        report(widget, reason, kept);
      },
      G_CONNECT_AFTER);
}

}  // namespace tamblin::platform::gtk
