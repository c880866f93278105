#include "platform/ui/activity_indicator_view.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/ui/graphics.h"

namespace kest {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : View(Rect{}), style_(style) {
    double s = style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    setFrame(Rect{0, 0, s, s});
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_) timer_->invalidate();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = RunLoop::main().addTimer(1.0 / 12, true, [this, weak](Timer& t) {
        if (weak.expired()) {
            t.invalidate();
            return;
        }
        phase_ = (phase_ + 1) % 12;
        setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::draw(Graphics& g, Rect b) {
    Color base = style_ == ActivityIndicatorStyle::Gray ? Color::grey(0.4) : Color::white();
    double r = std::min(b.width(), b.height()) / 2;
    Point c = b.center();
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6 - M_PI / 2;
        int age = (phase_ - i + 12) % 12;
        Color col = base.withAlpha(1.0 - age / 14.0);
        g.drawLine(Point{c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45},
                   Point{c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95}, col, r * 0.18);
    }
}

}  // namespace kest
