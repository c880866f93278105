#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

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

}  // namespace kest
