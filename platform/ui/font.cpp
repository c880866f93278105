/*
 * Derives a font's line height by measuring a mixed-script sample.
 */
#include "platform/ui/font.h"

#include "platform/ui/text_metrics.h"

namespace kest {

double Font::lineHeight() const { return TextMetrics::measure("Ag中", *this).height; }

}  // namespace kest
