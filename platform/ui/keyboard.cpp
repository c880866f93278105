/*
 * Keeps the process-wide covered keyboard height, clamping negative values to zero.
 */
#include "platform/ui/keyboard.h"

namespace kest {

namespace {
double gCoveredHeight = 0;
}

double Keyboard::coveredHeight() { return gCoveredHeight; }

void Keyboard::setCoveredHeight(double points) { gCoveredHeight = points > 0 ? points : 0; }

}  // namespace kest
