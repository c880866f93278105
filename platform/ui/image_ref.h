#pragma once

#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace kest {

class Image;

// An image as views hold it: the name the screens use ("btn_menu.png") or an
// image made in memory (a decoded picture, see Image::fromBytes) and, for
// stretchable images, the cap insets that keep their size when the image is
// stretched. No name and no image is no image.
struct ImageRef {
    std::string name;
    EdgeInsets caps;
    std::shared_ptr<const Image> image;  // when set, drawn instead of the name

    static ImageRef named(std::string n) { return ImageRef{std::move(n), {}, nullptr}; }
    // An image in memory; its name (if any) is only for logs and tests.
    static ImageRef withImage(std::shared_ptr<const Image> image);

    bool empty() const { return name.empty() && !image; }
    explicit operator bool() const { return !empty(); }

    // Caps of `leftCap` on the left and `topCap` on the top; the right and
    // bottom caps are what is left beyond one middle point. A zero cap leaves
    // that direction without caps (the whole image scales).
    ImageRef stretchable(double leftCap, double topCap) const;
    ImageRef resizable(EdgeInsets insets) const { return ImageRef{name, insets, image}; }

    // Natural size in points (0 x 0 when the image is missing).
    Size size() const;
    // The image itself (loaded by name when not held); null when missing.
    std::shared_ptr<const Image> resolved() const;
    // Whether the image can be found.
    bool exists() const;

    bool operator==(const ImageRef&) const = default;
};

}  // namespace kest
