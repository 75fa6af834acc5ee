/*
 * Renders the icon with cairo at a requested pixel size and hands it out in two forms. Both public
 * functions start from the same premultiplied surface: one walks its pixels and undoes the
 * premultiplication into a byte vector, the other passes them unconverted to a GDK texture. Each
 * destroys the surface once its data has been read or copied.
 */
#include "platform/gtk/app_icon.hpp"

#include <cairo.h>

#include <array>
#include <utility>

namespace tamblin::platform::gtk {
namespace {

// icon.svg's geometry, on its 128-unit canvas.
constexpr double kCanvas = 128;
constexpr double kTile = 8, kTileSize = 112, kTileRadius = 26;
// The star's points span 33 units around (20, 20), so this makes it about 84 units wide inside the
// 112-unit tile.
constexpr double kStarScale = 2.55;
constexpr std::array<std::pair<double, double>, 8> kStar = {{
    {20, 3.5}, {24.15, 15.85}, {36.5, 20}, {24.15, 24.15}, {20, 36.5}, {15.85, 24.15}, {3.5, 20}, {15.85, 15.85}}};

void draw(cairo_t* cr, int size) {
  cairo_scale(cr, size / kCanvas, size / kCanvas);
  const double r = kTileRadius, x = kTile, y = kTile, w = kTileSize, h = kTileSize;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x1b / 255.0, 0x1b / 255.0, 0x18 / 255.0);
  cairo_fill(cr);
  // Cairo applies these to a point in reverse order: (20, 20) moves to the origin, is scaled, then
  // lands on the canvas centre (64, 64).
  cairo_translate(cr, kCanvas / 2, kCanvas / 2);
  cairo_scale(cr, kStarScale, kStarScale);
  cairo_translate(cr, -20, -20);
  // The fill above cleared the path, so the first line_to only sets the starting point.
  for (const auto& [px, py] : kStar) cairo_line_to(cr, px, py);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0xd0 / 255.0, 0xa3 / 255.0, 0x45 / 255.0);
  cairo_fill(cr);
}

// Cairo's pixels: premultiplied ARGB in the machine's own 32-bit words.
cairo_surface_t* drawn(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  draw(cr, size);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

std::vector<std::uint8_t> app_icon_argb32_big_endian(int size) {
  cairo_surface_t* surface = drawn(size);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size) * size * 4);
  for (int row = 0; row < size; ++row) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
    for (int column = 0; column < size; ++column) {
      std::uint32_t pixel = words[column];
      std::uint32_t alpha = pixel >> 24;
      auto straight = [alpha](std::uint32_t channel) -> std::uint8_t {
        // Rounds to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 would
        // divide by zero, so it yields 0.
        return alpha ? static_cast<std::uint8_t>((channel * 255 + alpha / 2) / alpha) : 0;
      };
      out.push_back(static_cast<std::uint8_t>(alpha));
      out.push_back(straight((pixel >> 16) & 0xff));
      out.push_back(straight((pixel >> 8) & 0xff));
      out.push_back(straight(pixel & 0xff));
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

ObjectRef<GdkTexture> app_icon_texture(int size) {
  cairo_surface_t* surface = drawn(size);
  const int stride = cairo_image_surface_get_stride(surface);
  // g_bytes_new copies the pixels, so the surface can go before the texture is made.
  GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * size);
  cairo_surface_destroy(surface);
  auto texture = ObjectRef<GdkTexture>::adopt(gdk_memory_texture_new(size, size, GDK_MEMORY_DEFAULT, bytes, stride));
  g_bytes_unref(bytes);
  return texture;
}

}  // namespace tamblin::platform::gtk
