#pragma once

#include <memory>

#include "platform/ui/image_ref.h"
#include "platform/ui/view.h"

namespace kest {

struct VisiblePartCache;

// Shows an image (by name or held in memory, SVG or raster), placed by the content mode; a stretchable image
// keeps its caps. Takes no touches by default.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    explicit ImageView(ImageRef image);
    ~ImageView() override;

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    const ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    // The image drawn now.
    const ImageRef& currentImage() const;
    // Draw only the part on screen, at the current scale, keeping it for a
    // next frame that shows the same (Graphics::drawImageVisiblePart): for
    // a large picture that zooms.
    bool drawsVisiblePartOnly() const { return visiblePartOnly_; }
    void setDrawsVisiblePartOnly(bool only);

    // Where the image goes inside `bounds` for the content mode.
    Rect imageRect(Rect bounds) const;
    Size sizeThatFits(Size limit) const override;
    void draw(Graphics& g, Rect bounds) override;

private:
    ImageRef image_;
    ImageRef highlightedImage_;
    bool highlighted_ = false;
    bool visiblePartOnly_ = false;
    std::unique_ptr<VisiblePartCache> visiblePartCache_;
};

}  // namespace kest
