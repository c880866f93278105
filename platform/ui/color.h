#pragma once

#include <cstdint>
#include <string>

namespace kest {

// A colour with components in 0..1. A colour may instead be a pattern: an
// image (by name, as the screens name images) tiled over the area it fills.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
    std::string patternImage;  // non-empty: tile this image instead of a flat colour

    static Color rgba(double red, double green, double blue, double alpha = 1) {
        return Color{red, green, blue, alpha, {}};
    }
    // 8-bit components, as the screens usually give them (e.g. 51, 153, 255).
    static Color rgb255(int red, int green, int blue, double alpha = 1) {
        return rgba(red / 255.0, green / 255.0, blue / 255.0, alpha);
    }
    // 0xRRGGBB
    static Color hex(std::uint32_t rgb, double alpha = 1) {
        return rgb255(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff), alpha);
    }
    static Color grey(double white, double alpha = 1) { return rgba(white, white, white, alpha); }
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
    // The highlight behind selected text.
    static Color selectedTextBackground() { return rgb255(179, 215, 255); }

    bool isPattern() const { return !patternImage.empty(); }
    // Nothing to paint.
    bool isClear() const { return !isPattern() && a <= 0; }
    Color withAlpha(double alpha) const {
        Color c = *this;
        c.a = alpha;
        return c;
    }
    bool operator==(const Color&) const = default;
};

}  // namespace kest
