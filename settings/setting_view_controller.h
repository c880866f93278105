#pragma once
// The settings screen. For now an empty screen with its title.

#include "shell/custom_view_controller.h"

namespace kest {

class SettingViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "设置";
    void viewDidLoad() override;
};

}  // namespace kest
