/*
 * Makes a custom button flush with the right end of a navigation bar, gives it its two background
 * images and its touch-up action, adds it to the bar and returns it so the caller can remove it
 * later.
 */
#include "results/controls/right_bar_button.h"

#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"

namespace kest {

std::shared_ptr<Button> addRightBarButton(NavigationController& nav, double width, const std::string& normal,
                                          const std::string& highlighted, std::function<void()> action) {
    // With width 320 the frame is x 272, y 0, 48 by 43.
    auto button = Button::withType(ButtonType::Custom, Rect{width - 48, 0, 48, 43});
    button->setBackgroundImage(ImageRef::named(normal), ControlState::Normal);
    button->setBackgroundImage(ImageRef::named(highlighted), ControlState::Highlighted);
    button->addTarget(std::move(action), ControlEvent::TouchUpInside);
    nav.navigationBar()->addSubview(button);
    return button;
}

}  // namespace kest
