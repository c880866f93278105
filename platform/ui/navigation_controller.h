#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"

namespace kest {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& /*nav*/, ViewController& /*vc*/, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController& /*nav*/, ViewController& /*vc*/, bool /*animated*/) {}
};

// A stack of screens under a navigation bar. Pushing slides the new screen
// in from the right (0.35 s when animated); popping slides it back out. The
// screens get their life-cycle calls: the leaving one's will-disappear, the
// coming one's will-appear, then (after the slide) did-disappear and did-appear.
class NavigationController : public ViewController {
public:
    static constexpr double kPushDuration = 0.35;

    explicit NavigationController(ViewControllerPtr root = nullptr);

    void pushViewController(const ViewControllerPtr& vc, bool animated);
    ViewControllerPtr popViewController(bool animated);
    std::vector<ViewControllerPtr> popToRootViewController(bool animated);
    std::vector<ViewControllerPtr> popToViewController(const ViewController* vc, bool animated);
    void setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated);
    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top screen, or what it presented.
    ViewController* visibleViewController() const;

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* d) { delegate_ = d; }

    // Where the screens' views go: below the bar, or the whole view when the bar is hidden.
    Rect contentFrame() const;

    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void show(ViewController* from, ViewController* to, bool push, bool animated,
              std::vector<ViewControllerPtr> leaving);
    void refreshBar();
    void watchItem(ViewController* vc);

    std::vector<ViewControllerPtr> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    NavigationControllerDelegate* delegate_ = nullptr;
};

}  // namespace kest
