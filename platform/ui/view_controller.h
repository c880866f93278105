#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace kest {

class NavigationController;
class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

// What a screen shows on the navigation bar while it is on top.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h);
    // Title of the back button that leads back to this screen (empty: "返回").
    const std::string& backButtonTitle() const { return backTitle_; }
    void setBackButtonTitle(std::string t) { backTitle_ = std::move(t); }

    // Called when anything above changes (the bar redraws its items).
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_, right_;
    bool hidesBack_ = false;
    std::string backTitle_;
};

// One screen: owns a view (made on first access), gets the life-cycle calls
// as it comes and goes, and may present another screen modally.
//
// Life cycle: viewDidLoad once, after the view is made. viewWillAppear /
// viewDidAppear when it comes on screen (pushed, popped back to, presented,
// made the window's root), viewWillDisappear / viewDidDisappear when it
// leaves. Containers pass these calls on to the screens they show.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;

    // --- the view -----------------------------------------------------------
    // Loads the view on first access (loadView, then viewDidLoad).
    const ViewPtr& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(ViewPtr v);
    // Makes the view; the default is a plain view of the application frame's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    NavigationItem& navigationItem() { return navItem_; }

    // --- containment --------------------------------------------------------
    ViewController* parentViewController() const { return parent_; }
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
    void addChildViewController(const ViewControllerPtr& child);
    void removeFromParentViewController();
    // The nearest navigation controller above this screen.
    NavigationController* navigationController() const;

    // --- modal presentation -------------------------------------------------
    // Shows `vc` over the window's content, sliding up from the bottom when
    // animated (0.3 s). The completion runs when it is on screen.
    void presentViewController(const ViewControllerPtr& vc, bool animated, std::function<void()> completion = {});
    // Dismisses what this screen presented (or, on a presented screen, itself),
    // sliding it down when animated. The completion runs when it is gone.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    const ViewControllerPtr& presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }

    // --- appearance ---------------------------------------------------------
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
    // Containers call these around showing and hiding a child; they call the
    // life-cycle operations once per change and pass them on to the screens
    // this one shows (appearanceChildren()).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The screens whose appearance follows this one's (a container's visible children).
    virtual std::vector<ViewController*> appearanceChildren() const { return {}; }

    // Responder chain: the view's superview, else the parent screen, else the presenter.
    Responder* nextResponder() const override;

    // Animation length of modal presentation and dismissal.
    static constexpr double kModalDuration = 0.3;

private:
    ViewPtr view_;
    std::string title_;
    NavigationItem navItem_;
    ViewController* parent_ = nullptr;
    std::vector<ViewControllerPtr> children_;
    ViewControllerPtr presented_;
    ViewController* presenting_ = nullptr;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearingAnimated_ = false;
};

}  // namespace kest
