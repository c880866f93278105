#include "settings/feed_back_view_controller.h"

namespace kest {

void FeedBackViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
}

}  // namespace kest
