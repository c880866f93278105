#pragma once
// An image of a web page: the bytes a server sent, decoded as a raster image
// (see platform/ui/raster_image.h).

#include "platform/ui/raster_image.h"

namespace kest::web {

using WebImage = RasterImage;

}  // namespace kest::web
