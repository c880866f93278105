#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/renderer.h"

namespace kest {

// Where rendering tests keep their PNGs for people to look at:
// $KEST_TEST_OUTPUT, else a folder in the temporary directory.
inline std::filesystem::path artefactDir() {
    const char* env = std::getenv("KEST_TEST_OUTPUT");
    std::filesystem::path dir = env && *env ? env : std::filesystem::temp_directory_path() / "kest-test-output";
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the renderer's surface as NAME.png among the artefacts; returns the
// file's size in bytes (0 when it could not be written).
inline std::uintmax_t keepArtefact(const Renderer& r, const std::string& name) {
    auto png = artefactDir() / (name + ".png");
    if (!r.writePng(png)) return 0;
    return std::filesystem::file_size(png);
}

// Number of different pixel values on a grid of every `step`-th pixel.
inline std::size_t distinctColours(const Renderer& r, int step) {
    std::set<unsigned> colours;
    for (int y = 0; y < r.pixelHeight(); y += step)
        for (int x = 0; x < r.pixelWidth(); x += step) colours.insert(r.pixel(x, y));
    return colours.size();
}

// Pixels that differ between two surfaces, counting those that lie in only
// one of them.
inline int countDifferentPixels(const Renderer& a, const Renderer& b) {
    const int w = std::min(a.pixelWidth(), b.pixelWidth()), h = std::min(a.pixelHeight(), b.pixelHeight());
    int n = a.pixelWidth() * a.pixelHeight() + b.pixelWidth() * b.pixelHeight() - 2 * w * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// An image surface's pixels as 0xRRGGBB, row by row.
inline std::vector<unsigned> surfacePixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    std::vector<unsigned> out;
    out.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu);
    return out;
}

// A white surface `width` x `height` pixels, something drawn on it through
// Graphics (which must leave cairo with no error), and its pixels as
// 0xRRGGBB; kept among the artefacts as `keep`.png when named.
inline std::vector<unsigned> drawnOnWhite(int width, int height, const std::function<void(Graphics&)>& draw,
                                          const std::string& keep = {}) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    {
        Graphics g(cr);
        draw(g);
    }
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(surface);
    if (!keep.empty()) cairo_surface_write_to_png(surface, (artefactDir() / (keep + ".png")).c_str());
    std::vector<unsigned> out = surfacePixels(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace kest
