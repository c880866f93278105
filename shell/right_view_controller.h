#pragma once
// The right panel: made at launch and kept, but never shown.

#include "shell/custom_view_controller.h"

namespace kest {

class RightViewController : public CustomViewController {};

}  // namespace kest
