#include "settings/setting_view_controller.h"

namespace kest {

void SettingViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
}

}  // namespace kest
