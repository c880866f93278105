/*
 * Works out an ImageRef's size, presence and drawable image from the held image or, failing that,
 * a lookup by name through ImageLoader, and builds stretchable copies whose right and bottom caps
 * leave one middle point.
 */
#include "platform/ui/image_ref.h"

#include <algorithm>

#include "platform/ui/image_loader.h"

namespace kest {

ImageRef ImageRef::stretchable(double leftCap, double topCap) const {
    Size s = size();
    EdgeInsets e;
    e.left = leftCap;
    e.top = topCap;
    // A 20-point-wide image with leftCap 9 gets a right cap of 20 - 9 - 1 = 10, leaving one point
    // column to stretch.
    e.right = leftCap > 0 ? std::max(0.0, s.width - leftCap - 1) : 0;
    e.bottom = topCap > 0 ? std::max(0.0, s.height - topCap - 1) : 0;
    return ImageRef{name, e, image};
}

ImageRef ImageRef::withImage(std::shared_ptr<const Image> image) {
    std::string name = image ? image->name() : std::string();
    return ImageRef{std::move(name), {}, std::move(image)};
}

std::shared_ptr<const Image> ImageRef::resolved() const {
    if (image) return image;
    return name.empty() ? nullptr : ImageLoader::named(name);
}

Size ImageRef::size() const {
    auto img = resolved();
    return img ? Size{img->width(), img->height()} : Size{};
}

bool ImageRef::exists() const { return resolved() != nullptr; }

}  // namespace kest
