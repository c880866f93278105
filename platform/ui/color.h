#pragma once

#include <cstdint>
#include <string>

namespace kest {

// A colour with components in 0..1. A colour may instead be a pattern: an
// image (by name, as the screens name images) tiled over the area it fills.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    std::string patternImage;  // non-empty: tile this image instead of a flat colour

    static Color rgba(double r, double g, double b, double a = 1) { return Color{r, g, b, a, {}}; }
    // 8-bit components, as the screens usually give them (e.g. 51, 153, 255).
    static Color rgb255(int r, int g, int b, double a = 1) { return rgba(r / 255.0, g / 255.0, b / 255.0, a); }
    // 0xRRGGBB
    static Color hex(std::uint32_t rgb, double a = 1) {
        return rgb255(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff), a);
    }
    static Color grey(double white, double a = 1) { return rgba(white, white, white, a); }
    static Color pattern(std::string imageName) { return Color{0, 0, 0, 1, std::move(imageName)}; }

    static Color clear() { return {}; }
    static Color black() { return grey(0); }
    static Color white() { return grey(1); }
    static Color darkGray() { return grey(1.0 / 3); }
    static Color gray() { return grey(0.5); }
    static Color lightGray() { return grey(2.0 / 3); }
    static Color red() { return rgba(1, 0, 0); }
    static Color green() { return rgba(0, 1, 0); }
    static Color blue() { return rgba(0, 0, 1); }
    static Color orange() { return rgba(1, 0.5, 0); }
    static Color yellow() { return rgba(1, 1, 0); }
    // The blue of system buttons and links.
    static Color systemBlue() { return rgb255(0, 122, 255); }

    bool isPattern() const { return !patternImage.empty(); }
    // Nothing to paint.
    bool isClear() const { return !isPattern() && alpha <= 0; }
    Color withAlpha(double a) const {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    bool operator==(const Color&) const = default;
};

}  // namespace kest
