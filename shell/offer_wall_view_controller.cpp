/*
 * Builds the offer-wall screen around an OfferWallClient whose ids come from the client's own
 * configuration when it has one, else from the Info settings. viewDidLoad lays out a blue title
 * bar with a hidden close button. viewDidAppear starts at most one open at a time. wallOpened,
 * reached through a weak pointer, reports the result to the delegate and then either dismisses the
 * screen or shows the button. closeWall closes the wall, hides the button and dismisses at once;
 * the close report waits for the client's callback.
 */
#include "shell/offer_wall_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/ui/label.h"
#include "shell/registry.h"

namespace kest {

namespace {

OfferWallClient makeClient() {
    // A configuration the client reports takes precedence; the four Info settings are read only
    // when it has none.
    const OfferWallConfig c = OfferWallClient::configuration().value_or(OfferWallViewController::applicationConfig());
    return OfferWallClient(c.appId, c.developerId, c.appKey, c.channel);
}

}  // namespace

OfferWallConfig OfferWallViewController::applicationConfig() {
    return OfferWallConfig{Registry::info(InfoKey::kOfferWallAppId), Registry::info(InfoKey::kOfferWallDeveloperId),
                           Registry::info(InfoKey::kOfferWallAppKey), Registry::info(InfoKey::kOfferWallChannel)};
}

OfferWallViewController::OfferWallViewController(OfferWallDelegate* delegate)
    : delegate_(delegate), client_(makeClient()) {
    setTitle(kTitle);
}

void OfferWallViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    const ViewPtr& v = view();
    v->setBackgroundColor(Color::white());
    const double w = v->bounds().width();
    auto title = std::make_shared<Label>(Rect{0, 0, w, 44});
    title->setText(kTitle);
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(Color::white());
    title->setBackgroundColor(Color::rgb255(57, 101, 217));
    v->addSubview(title);
    // The button sits over the right 60 points of the 44-point title bar, so a 320-wide view puts
    // it at x 260.
    closeButton_ = Button::withType(ButtonType::Custom, Rect{w - 60, 0, 60, 44});
    closeButton_->setTitle(kCloseTitle);
    closeButton_->setTitleColor(Color::white());
    closeButton_->addTarget([this] { closeWall(); }, ControlEvent::TouchUpInside);
    closeButton_->setHidden(true);  // shown once the wall is open
    v->addSubview(closeButton_);
}

void OfferWallViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    // Each appearance would otherwise start another open: the flag covers an open still under way,
    // isOpen a wall already up.
    if (opening_ || client_.isOpen()) return;
    opening_ = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The callback holds only a weak pointer, so a screen already gone is neither kept alive nor
    // called.
    client_.open([weak](int result) {
        if (auto self = std::static_pointer_cast<OfferWallViewController>(weak.lock())) self->wallOpened(result);
    });
}

void OfferWallViewController::wallOpened(int result) {
    opening_ = false;
    // The delegate hears every result, kNotInstalled included, before the screen decides whether
    // to stay.
    if (delegate_) delegate_->OpenAdWall(result);
    if (result == OfferWallClient::kNotInstalled) {
        // Nothing to show: the screen does not stay over the home page.
        dismissViewController(true);
        return;
    }
    if (closeButton_) closeButton_->setHidden(false);
}

void OfferWallViewController::closeWall() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The close report goes out only if the screen still exists when the client calls back; the
    // dismiss below does not wait for it.
    client_.close([weak] {
        auto self = std::static_pointer_cast<OfferWallViewController>(weak.lock());
        if (self && self->delegate_) self->delegate_->CloseAdWall();
    });
    if (closeButton_) closeButton_->setHidden(true);
    dismissViewController(true);
}

}  // namespace kest
