#pragma once
// The side menu's screen. For now a plain panel beside the home page; the
// menu's rows come with the side menu itself.

#include "shell/custom_view_controller.h"

namespace kest {

class LeftViewController : public CustomViewController {
public:
    void viewDidLoad() override;
};

}  // namespace kest
