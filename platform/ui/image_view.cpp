/*
 * Draws the current image (the highlighted one when highlighted and set, otherwise the plain one)
 * in a rectangle chosen by the content mode. Setters mark the view for redraw; imageRect places
 * the image and draw hands it to Graphics, either whole or, when visible-part drawing is on,
 * through a per-view cache that is dropped whenever that mode is toggled.
 */
#include "platform/ui/image_view.h"

#include <algorithm>

#include "platform/ui/graphics.h"

namespace kest {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImageRef image) : ImageView(Rect{}) {
    image_ = std::move(image);
    // Sizes the view to the image's natural size; an image that cannot be resolved gives 0 x 0.
    setSize(image_.size());
}

ImageView::~ImageView() = default;

void ImageView::setImage(ImageRef image) {
    // Equal refs (same name, caps and image pointer) skip the redraw.
    if (image == image_) return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImageRef image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

const ImageRef& ImageView::currentImage() const {
    return highlighted_ && !highlightedImage_.empty() ? highlightedImage_ : image_;
}

void ImageView::setDrawsVisiblePartOnly(bool only) {
    visiblePartOnly_ = only;
    visiblePartCache_.reset();
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return currentImage().size(); }

Rect ImageView::imageRect(Rect b) const {
    const ImageRef& img = currentImage();
    Size s = img.size();
    // Images with caps, or with no known size, fill the whole bounds so their caps stretch.
    if (s.isEmpty() || !img.caps.isZero()) return b;
    switch (contentMode()) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            double sx = b.width() / s.width, sy = b.height() / s.height;
            // Example: a 100 x 50 image in 200 x 200 bounds has sx 2 and sy 4; Fit takes 2, giving
            // 200 x 100 centred, while Fill takes 4, giving 400 x 200 that overflows the sides.
            double k = contentMode() == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = s.width * k, h = s.height * k;
            return Rect{b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        default: break;
    }
    // All other modes keep the natural size, centred first, then pinned to the edges the mode
    // names.
    double x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
    switch (contentMode()) {
        case ContentMode::Top: y = b.minY(); break;
        case ContentMode::Bottom: y = b.maxY() - s.height; break;
        case ContentMode::Left: x = b.minX(); break;
        case ContentMode::Right: x = b.maxX() - s.width; break;
        case ContentMode::TopLeft:
            x = b.minX();
            y = b.minY();
            break;
        case ContentMode::TopRight:
            x = b.maxX() - s.width;
            y = b.minY();
            break;
        case ContentMode::BottomLeft:
            x = b.minX();
            y = b.maxY() - s.height;
            break;
        case ContentMode::BottomRight:
            x = b.maxX() - s.width;
            y = b.maxY() - s.height;
            break;
        default: break;
    }
    return Rect{x, y, s.width, s.height};
}

void ImageView::draw(Graphics& g, Rect bounds) {
    const ImageRef& img = currentImage();
    if (img.empty()) return;
    // Cached visible-part drawing applies only to images without caps; capped images fall through
    // to the normal stretched draw.
    if (visiblePartOnly_ && img.caps.isZero()) {
        if (!visiblePartCache_) visiblePartCache_ = std::make_unique<VisiblePartCache>();
        g.drawImageVisiblePart(img.resolved(), imageRect(bounds), visiblePartCache_.get());
        return;
    }
    if (img.image)
        g.drawImage(*img.image, imageRect(bounds), img.caps);
    else
        g.drawImage(img.name, imageRect(bounds), img.caps);
}

}  // namespace kest
