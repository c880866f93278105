#pragma once
// The offer-wall screen: presented modally by the home page. When it is on
// screen it opens the wall of the offer-wall client (platform/services) and
// reports the result to its delegate; a wall that cannot open (no offer-wall
// service is installed here) reports OfferWallClient::kNotInstalled and the
// screen leaves again at once. An open wall has a close button that closes
// the wall, reports the close and dismisses the screen.
//
// Main thread only. The delegate is not owned; its owner clears it before
// it goes (setDelegate(nullptr)).

#include "platform/services/ad_clients.h"
#include "platform/ui/button.h"
#include "shell/custom_view_controller.h"

#include <memory>

namespace kest {

class OfferWallDelegate {
public:
    virtual ~OfferWallDelegate() = default;
    // The wall's open report: OfferWallClient::kNotInstalled or kOpened.
    virtual void OpenAdWall(int /*result*/) {}
    // The open wall was closed.
    virtual void CloseAdWall() {}
};

class OfferWallViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "精品推荐";
    static constexpr const char* kCloseTitle = "关闭";

    // The application's ids at the offer-wall service (the Info settings).
    static OfferWallConfig applicationConfig();

    explicit OfferWallViewController(OfferWallDelegate* delegate);

    OfferWallDelegate* delegate() const { return delegate_; }
    void setDelegate(OfferWallDelegate* delegate) { delegate_ = delegate; }
    const OfferWallClient& client() const { return client_; }
    const std::shared_ptr<Button>& closeButton() const { return closeButton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // The close button's action.
    void closeWall();

private:
    void wallOpened(int result);

    OfferWallDelegate* delegate_;
    OfferWallClient client_;
    std::shared_ptr<Button> closeButton_;
    bool opening_ = false;
};

}  // namespace kest
