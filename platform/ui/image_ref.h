#pragma once

#include <string>

#include "platform/ui/geometry.h"

namespace kest {

// An image as views hold it: the name the screens use ("btn_menu.png") and,
// for stretchable images, the cap insets that keep their size when the image
// is stretched. An empty name is no image.
struct ImageRef {
    std::string name;
    EdgeInsets caps;

    static ImageRef named(std::string n) { return ImageRef{std::move(n), {}}; }

    bool empty() const { return name.empty(); }
    explicit operator bool() const { return !name.empty(); }

    // Caps of `leftCap` on the left and `topCap` on the top; the right and
    // bottom caps are what is left beyond one middle point. A zero cap leaves
    // that direction without caps (the whole image scales).
    ImageRef stretchable(double leftCap, double topCap) const;
    ImageRef resizable(EdgeInsets insets) const { return ImageRef{name, insets}; }

    // Natural size in points (0 x 0 when the image is missing).
    Size size() const;
    // Whether the image can be found.
    bool exists() const;

    bool operator==(const ImageRef&) const = default;
};

}  // namespace kest
