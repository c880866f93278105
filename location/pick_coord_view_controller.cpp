#include "location/pick_coord_view_controller.h"

namespace kest {

PickCoordViewController::PickCoordViewController() { setTitle(kTitle); }

}  // namespace kest
