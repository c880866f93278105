/*
 * Builds the banner's pale background, thin grey border and a 14-point grey text label inset 10
 * points. loadRequest fills that label and tells the delegate when the advert client reports a
 * filled ad.
 */
#include "detail/ad_banner_view.h"

namespace kest {

AdBannerView::AdBannerView(Rect frame) : View(frame), client_("detail") {
    setBackgroundColor(Color::rgb255(250, 246, 232));
    setBorderWidth(0.5);
    setBorderColor(Color::grey(0.8));
    text_ = std::make_shared<Label>(Rect{10, 0, frame.width() - 40, frame.height()});
    text_->setFont(Font::systemFont(14));
    text_->setTextColor(Color::rgb255(102, 102, 102));
    addSubview(text_);
}

void AdBannerView::loadRequest() {
    // The callback keeps only a weak pointer, so a banner destroyed before the answer comes is
    // never touched; an unfilled answer changes nothing.
    std::weak_ptr<View> weak = weak_from_this();
    client_.request([weak](bool filled, const std::string& text) {
        auto self = std::static_pointer_cast<AdBannerView>(weak.lock());
        if (!self || !filled) return;
        self->text_->setText(text);
        if (self->delegate_) self->delegate_->adViewDidReceiveAd(*self);
    });
}

}  // namespace kest
