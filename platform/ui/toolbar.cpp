/*
 * Lays out a toolbar's items in one row and paints its background. setItems swaps the item views
 * in as subviews and asks for layout. layoutSubviews then measures the row once, splitting the
 * leftover width among flexible spaces, and places it a second time.
 */
#include "platform/ui/toolbar.h"

#include "platform/ui/graphics.h"

namespace kest {

Toolbar::Toolbar(Rect frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // Only views still in this toolbar are removed, so one since moved elsewhere stays there.
    for (auto& item : items_)
        if (auto v = item->view(); v && v->superview() == this) v->removeFromSuperview();
    items_ = std::move(items);
    for (auto& item : items_)
        if (auto v = item->view()) addSubview(v);
    setNeedsLayout();
}

void Toolbar::setBarStyle(BarStyle s) {
    style_ = s;
    setNeedsDisplay();
}

void Toolbar::setTintColor(const Color& c) {
    tint_ = c;
    setNeedsDisplay();
}

void Toolbar::setBackgroundImage(ImageRef image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void Toolbar::layoutSubviews() {
    const double edge = 6, gap = 10;
    Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    for (auto& item : items_) {
        if (item->kind() == BarButtonKind::FlexibleSpace)
            ++flexible;
        else if (item->kind() == BarButtonKind::FixedSpace)
            fixed += item->width();
        else if (auto v = item->view())
            fixed += v->frame().width();
    }
    double gaps = items_.empty() ? 0 : gap * double(items_.size() - 1);
    // When the items overflow, spare is 0: flexible spaces take no width and the row runs past the
    // right edge.
    double spare = std::max(0.0, b.width() - 2 * edge - fixed - gaps);
    // Example: width 320, two 60-point buttons around one flexible space: spare = 320 − 12 − 120 −
    // 10 = 178. The buttons land at x 6 and 254, ending at 314.
    double flex = flexible ? spare / flexible : 0;
    double x = edge;
    for (auto& item : items_) {
        if (item->kind() == BarButtonKind::FlexibleSpace) {
            x += flex + gap;
        } else if (item->kind() == BarButtonKind::FixedSpace) {
            x += item->width() + gap;
        } else if (auto v = item->view()) {
            Size s = v->frame().size;
            v->setFrame(Rect{x, (b.height() - s.height) / 2, s.width, s.height});
            x += s.width + gap;
        }
    }
}

void Toolbar::draw(Graphics& g, Rect b) {
    // If the image cannot be drawn, this falls through to the plain fill.
    if (!background_.empty() && g.drawImage(background_.name, b, background_.caps)) return;
    Color c = style_ == BarStyle::Default ? tint_ : Color::grey(0.1, style_ == BarStyle::BlackTranslucent ? 0.8 : 1);
    g.fillRect(b, c);
}

}  // namespace kest
