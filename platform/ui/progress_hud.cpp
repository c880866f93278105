/*
 * Builds a HUD that covers its superview: a dark rounded box, centred in the bounds, holding from
 * top to bottom an activity indicator, a custom view or a progress ring depending on the mode,
 * then a title label and a multi-line details label. A generation counter ties show, hide and
 * delayed hide together: show and hide raise it, and a pending fade completion or delayed hide
 * whose captured generation no longer matches does nothing. Every hide ends in finishHide, which
 * also removes the HUD from its superview when that was asked for, as showOn does.
 */
#include "platform/ui/progress_hud.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/graphics.h"

namespace kest {

// Starts hidden and resizes with its superview; the indicator is not hidden when stopped because
// layoutSubviews sets its visibility by mode.
ProgressHud::ProgressHud(Rect frame) : View(frame) {
    label_ = std::make_shared<Label>();
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlignment::Center);
    details_ = std::make_shared<Label>();
    details_->setFont(Font::boldSystemFont(12));
    details_->setTextColor(Color::white());
    details_->setTextAlignment(TextAlignment::Center);
    details_->setNumberOfLines(0);
    indicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    indicator_->setHidesWhenStopped(false);
    addSubview(indicator_);
    addSubview(label_);
    addSubview(details_);
    setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    setHidden(true);
}

std::shared_ptr<ProgressHud> ProgressHud::showOn(View* view, bool animated) {
    // Sized to the host's bounds, and set to leave the host when hidden.
    auto hud = std::make_shared<ProgressHud>(view->bounds());
    hud->setRemoveFromSuperViewOnHide(true);
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

void ProgressHud::setMode(ProgressHudMode m) {
    mode_ = m;
    // The busy indicator turns only while it shows.
    if (showing_ && m == ProgressHudMode::Indeterminate)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
    setNeedsLayout();
}

void ProgressHud::setLabelText(std::string t) {
    label_->setText(std::move(t));
    setNeedsLayout();
}

void ProgressHud::setDetailsLabelText(std::string t) {
    details_->setText(std::move(t));
    setNeedsLayout();
}

void ProgressHud::setCustomView(ViewPtr v) {
    if (custom_ && custom_->superview() == this) custom_->removeFromSuperview();
    custom_ = std::move(v);
    if (custom_) addSubview(custom_);
    setNeedsLayout();
}

void ProgressHud::setMargin(double m) {
    margin_ = m;
    setNeedsLayout();
}

void ProgressHud::setProgress(double p) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressHud::show(bool animated) {
    ++generation_;  // cancels a pending delayed hide
    showing_ = true;
    setHidden(false);
    // Brought to the front so views added to the host after it do not cover it.
    if (superview()) superview()->bringSubviewToFront(this);
    if (mode_ == ProgressHudMode::Indeterminate) indicator_->startAnimating();
    setNeedsLayout();
    // Laid out at once so the box and its contents are placed before the fade begins.
    layoutIfNeeded();
    if (animated) {
        setAlpha(0);
        Animation::animate(kFadeDuration, [&] { setAlpha(1); });
    } else {
        // A zero-length animation still sets full alpha, undoing any partial fade a cancelled hide
        // left.
        Animation::animate(0, [&] { setAlpha(1); });
    }
}

void ProgressHud::finishHide() {
    showing_ = false;
    setHidden(true);
    setAlpha(1);
    indicator_->stopAnimating();
    if (removeOnHide_) removeFromSuperview();
}

void ProgressHud::hide(bool animated) {
    if (!showing_) return;
    // Raising the generation cancels any earlier fade completion or delayed hide still pending.
    std::uint64_t gen = ++generation_;
    if (!animated) {
        finishHide();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    Animation::animate(
        kFadeDuration, [&] { setAlpha(0); },
        [this, weak, gen](bool) {
            // The completion acts only if the HUD still exists and nothing has shown or hidden it
            // since; weak is checked before this is used.
            if (weak.expired() || gen != generation_) return;
            finishHide();
        });
}

void ProgressHud::hide(bool animated, double afterDelay) {
    // The generation is captured without raising it, so a show or hide before the delay passes
    // cancels this call.
    std::uint64_t gen = generation_;
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().postAfter(afterDelay, [this, weak, gen, animated] {
        if (weak.expired() || gen != generation_) return;
        hide(animated);
    });
}

void ProgressHud::layoutSubviews() {
    Rect b = bounds();
    double maxW = b.width() - 4 * margin_;
    View* top = nullptr;
    indicator_->setHidden(mode_ != ProgressHudMode::Indeterminate);
    if (mode_ == ProgressHudMode::Indeterminate) top = indicator_.get();
    if (custom_) custom_->setHidden(mode_ != ProgressHudMode::CustomView);
    if (mode_ == ProgressHudMode::CustomView && custom_) top = custom_.get();
    if (mode_ == ProgressHudMode::Determinate) top = nullptr;
    // Determinate mode reserves 37 by 37 for the ring that draw paints; a mode without its view
    // reserves nothing.
    Size topSize = top ? top->frame().size : (mode_ == ProgressHudMode::Determinate ? Size{37, 37} : Size{});
    Size ls = label_->text().empty() ? Size{} : label_->sizeThatFits(Size{maxW, 0});
    ls.width = std::min(ls.width, maxW);
    Size ds = details_->text().empty() ? Size{} : details_->sizeThatFits(Size{maxW, 0});
    ds.width = std::min(ds.width, maxW);
    double w = std::max({topSize.width, ls.width, ds.width}) + 2 * margin_;
    double gap = 4;
    double h = topSize.height + ls.height + ds.height + 2 * margin_;
    if (topSize.height > 0 && (ls.height > 0 || ds.height > 0)) h += gap;
    if (ls.height > 0 && ds.height > 0) h += gap;
    // E.g. contents making h 100 but w only 80 widen the box to 100.
    w = std::max(w, h);  // never taller than wide
    box_ = Rect{b.midX() - w / 2, b.midY() - h / 2, w, h};
    double y = box_.minY() + margin_;
    if (top) {
        top->setFrame(Rect{b.midX() - topSize.width / 2, y, topSize.width, topSize.height});
    }
    // A gap follows a part only when that part has height, so empty labels leave no space.
    y += topSize.height + (topSize.height > 0 ? gap : 0);
    label_->setFrame(Rect{b.midX() - ls.width / 2, y, ls.width, ls.height});
    y += ls.height + (ls.height > 0 ? gap : 0);
    details_->setFrame(Rect{b.midX() - ds.width / 2, y, ds.width, ds.height});
}

void ProgressHud::draw(Graphics& g, Rect) {
    g.fillRoundedRect(box_, 10, Color::grey(0, 0.8));
    if (mode_ == ProgressHudMode::Determinate) {
        // The ring is 37 wide, centred by the -18 offset, at the box's top margin; the fill grows
        // from its left edge to 37 times progress.
        Rect ring{box_.midX() - 18, box_.minY() + margin_, 37, 37};
        g.strokeRoundedRect(ring, 18.5, Color::white(), 2);
        g.fillRoundedRect(Rect{ring.x(), ring.y(), ring.width() * progress_, ring.height()}, 4,
                          Color::white().withAlpha(0.7));
    }
}

}  // namespace kest
