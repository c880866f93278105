#pragma once
// The feedback form. For now an empty screen with its title.

#include "shell/custom_view_controller.h"

namespace kest {

class FeedBackViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "意见反馈";
    void viewDidLoad() override;
};

}  // namespace kest
