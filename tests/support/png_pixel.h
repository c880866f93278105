#pragma once
// Reads one pixel, or the size, of a PNG file for tests that check what a screen showed.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

namespace kest::test {

// Colour of one pixel of a PNG as cairo's ARGB32 (0 when unreadable or
// outside the picture).
inline std::uint32_t pngPixel(const std::filesystem::path& png, int x, int y) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    std::uint32_t pixel = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 &&
        x < cairo_image_surface_get_width(surface) && y < cairo_image_surface_get_height(surface)) {
        cairo_surface_flush(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        std::memcpy(&pixel, row + 4 * x, sizeof pixel);
    }
    cairo_surface_destroy(surface);
    return pixel;
}

// Width and height of a PNG in pixels ({0, 0} when unreadable).
inline std::pair<int, int> pngSize(const std::filesystem::path& png) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    std::pair<int, int> size{0, 0};
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    cairo_surface_destroy(surface);
    return size;
}

}  // namespace kest::test
