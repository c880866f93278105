#include "settings/setting_view_controller.h"

#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"

namespace kest {

void SettingViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
}

void SettingViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    NavigationController* nav = navigationController();
    const bool modal = nav && nav->presentingViewController() && nav->topViewController() == this &&
                       nav->viewControllers().size() == 1;
    if (modal && !navigationItem().rightBarButtonItem())
        navigationItem().setRightBarButtonItem(
            BarButtonItem::withTitle(kDoneTitle, BarButtonStyle::Done, [this] { doneButtonPressed(); }));
}

void SettingViewController::doneButtonPressed() {
    if (NavigationController* nav = navigationController()) {
        if (ViewController* presenter = nav->presentingViewController()) presenter->dismissViewController(true);
    }
}

}  // namespace kest
