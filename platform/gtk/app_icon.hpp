// The application's icon drawn in code, for the places that need its pixels
// rather than its name in an icon theme: the tray item (whose host may not
// find the theme's icon) and the About panel where the theme has none. The
// drawing is the one in packaging/linux/icon.svg: a rounded ink tile with the
// launcher's brass star.
#pragma once
#include <gdk/gdk.h>

#include <cstdint>
#include <vector>

#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

// size x size pixels, 4 bytes each: alpha, red, green, blue, not
// premultiplied, rows top to bottom (a StatusNotifierItem's IconPixmap).
std::vector<std::uint8_t> app_icon_argb32_big_endian(int size);

ObjectRef<GdkTexture> app_icon_texture(int size);

}  // namespace tamblin::platform::gtk
