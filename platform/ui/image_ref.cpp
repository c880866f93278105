#include "platform/ui/image_ref.h"

#include <algorithm>

#include "platform/ui/image_loader.h"

namespace kest {

ImageRef ImageRef::stretchable(double leftCap, double topCap) const {
    Size s = size();
    EdgeInsets e;
    e.left = leftCap;
    e.top = topCap;
    e.right = leftCap > 0 ? std::max(0.0, s.width - leftCap - 1) : 0;
    e.bottom = topCap > 0 ? std::max(0.0, s.height - topCap - 1) : 0;
    return ImageRef{name, e};
}

Size ImageRef::size() const {
    if (name.empty()) return {};
    auto img = ImageLoader::named(name);
    return img ? Size{img->width(), img->height()} : Size{};
}

bool ImageRef::exists() const { return !name.empty() && ImageLoader::named(name) != nullptr; }

}  // namespace kest
