#pragma once
// The banner advert view of the detail screen: 320 x 50 points made with a
// frame, an ad unit id, a presenting screen and a delegate. loadRequest()
// asks the banner advert client for an ad; when one arrives (on the main
// thread) the view shows its text and tells the delegate. Main thread only.

#include "platform/services/ad_clients.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

#include <memory>
#include <string>

namespace kest {

class AdBannerView;

class AdBannerViewDelegate {
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual void adViewDidReceiveAd(AdBannerView& /*banner*/) {}
};

class AdBannerView : public View {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 50;

    explicit AdBannerView(Rect frame);

    const std::string& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::string id) { adUnitID_ = std::move(id); }
    void setRootViewController(ViewController* vc) { root_ = vc; }
    ViewController* rootViewController() const { return root_; }
    AdBannerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AdBannerViewDelegate* d) { delegate_ = d; }

    // Asks for an ad with a default request; the answer comes on a later
    // turn of the main loop (a delegate cleared by then hears nothing).
    void loadRequest();
    int requestCount() const { return client_.requestCount(); }
    // Text of the ad shown, "" before the first.
    const std::string& adText() const { return text_->text(); }

private:
    std::string adUnitID_;
    ViewController* root_ = nullptr;
    AdBannerViewDelegate* delegate_ = nullptr;
    BannerAdClient client_;
    std::shared_ptr<Label> text_;
};

}  // namespace kest
