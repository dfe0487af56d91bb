// EPS preview internals: the bounding-box scan and the imaging records.
#ifndef VGXTK_XVGXPREVIEW_HH
#define VGXTK_XVGXPREVIEW_HH

#include <vgxtk/vgxtk.h>

namespace vgxtk {

// Lines are read into a buffer of this size; longer lines come in pieces.
constexpr int kLineBuffer = 256;

// Scans the file (already rewound) through the current gets function for its
// bounding box in points; false when it has none that fits an XRectangle.
bool ScanBoundingBox(FILE* f, XRectangle* bbox);

// Stands in for the toolkit's millisecond sleep between status checks, for
// the tests; null restores the real sleep.
void SetSleepFunction(void (*sleep)(int ms));

}  // namespace vgxtk

#endif  // VGXTK_XVGXPREVIEW_HH
