#pragma once

#include <functional>
#include <memory>

#include "platform/ui/view_controller.h"

namespace kest {

class PanGestureRecognizer;

enum class SideMenuState { Closed, Opening, Open, Closing };

// A container with a centre screen over a left (and optionally right)
// panel. Opening slides the centre to the right so that only `leftLedge`
// points of it stay visible; closing slides it back. While open, the visible
// part of the centre takes no touches of its own and a tap on it closes the
// menu. A drag to the right on the centre opens the menu, to the left closes
// it (not started over table views when so configured).
class SideMenuContainer : public ViewController {
public:
    SideMenuContainer(ViewControllerPtr center, ViewControllerPtr left, ViewControllerPtr right = nullptr);

    const ViewControllerPtr& centerController() const { return center_; }
    void setCenterController(ViewControllerPtr vc);
    const ViewControllerPtr& leftController() const { return left_; }
    const ViewControllerPtr& rightController() const { return right_; }

    double leftLedge() const { return leftLedge_; }
    void setLeftLedge(double l) { leftLedge_ = l; }
    double rightLedge() const { return rightLedge_; }
    void setRightLedge(double l) { rightLedge_ = l; }
    double openSlideDuration() const { return openDuration_; }
    void setOpenSlideDuration(double d) { openDuration_ = d; }
    double closeSlideDuration() const { return closeDuration_; }
    void setCloseSlideDuration(double d) { closeDuration_ = d; }
    bool centerTapClosesMenu() const { return tapCloses_; }
    void setCenterTapClosesMenu(bool t) { tapCloses_ = t; }
    bool panningEnabled() const { return panning_; }
    void setPanningEnabled(bool p) { panning_ = p; }
    bool panningNotOverTableViews() const { return notOverTables_; }
    void setPanningNotOverTableViews(bool n) { notOverTables_ = n; }

    void openLeftView(bool animated = true, std::function<void()> completion = {});
    void closeLeftView(bool animated = true, std::function<void()> completion = {});
    void toggleLeftView();
    bool isSideClosed() const { return state_ == SideMenuState::Closed; }
    bool isLeftOpen() const { return state_ == SideMenuState::Open; }
    SideMenuState state() const { return state_; }

    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void installCenter();
    void slide(bool open, bool animated, std::function<void()> completion);
    void pan(PanGestureRecognizer& g);
    double openX() const;

    ViewControllerPtr center_, left_, right_;
    double leftLedge_ = 44, rightLedge_ = 44;
    double openDuration_ = 0.15, closeDuration_ = 0.15;
    bool tapCloses_ = true;
    bool panning_ = true;
    bool notOverTables_ = true;
    SideMenuState state_ = SideMenuState::Closed;
    ViewPtr centerHolder_;
    ViewPtr shield_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    double panStartX_ = 0;
};

}  // namespace kest
