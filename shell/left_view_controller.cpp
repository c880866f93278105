/*
 * Gives the side menu's screen a dark slate background once its view loads.
 */
#include "shell/left_view_controller.h"

#include "platform/ui/view.h"

namespace kest {

void LeftViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb255(45, 52, 60));
}

}  // namespace kest
