#pragma once
// The settings screen. For now an empty screen with its title; shown
// modally inside a navigation controller it offers "完成", which dismisses it.

#include "shell/custom_view_controller.h"

namespace kest {

class SettingViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "设置";
    static constexpr const char* kDoneTitle = "完成";
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The "完成" button's action: dismisses the modal navigation controller.
    void doneButtonPressed();
};

}  // namespace kest
