// Scan conversion by PostScript's painting rule: a device pixel is painted
// when any part of its square lies inside the shape, that is when the
// square's interior meets the shape's interior (a shape that only touches a
// pixel's edge or corner leaves it alone, so a rectangle on pixel
// boundaries paints exactly the pixels it covers).  Insideness is by the
// nonzero winding or the even-odd rule; every subpath is closed for filling.
// Zero-width lines are the thinnest lines the device can show: one pixel
// per column along a mostly horizontal line and per row along a mostly
// vertical one.
#ifndef VGX_GFX_SCAN_HH
#define VGX_GFX_SCAN_HH

#include <cstdint>
#include <vector>

#include "gfx/path.hh"
#include "gfx/spans.hh"

namespace vgx::gfx {

enum class FillRule : uint8_t { kNonZero, kEvenOdd };

// The pixels fill (or eofill) paints, restricted to `limit` (the device or
// clip bounds: nothing outside it is computed).  Curves are flattened with
// `flatness` first.
SpanSet ScanFill(const Path& path, FillRule rule, double flatness, const IRect& limit);

// The pixels a convex polygon (device space, either turning direction)
// paints by the same rule as ScanFill, appended to `out` row by row: the
// fast path for the pieces of a stroke.  Nothing for fewer than three
// points or points that are not finite.
void ScanConvex(const std::vector<Point>& poly, const IRect& limit, std::vector<Span>* out);

// The pixels of zero-width lines along every segment of the path (closed
// subpaths include their closing segment), restricted to `limit`: in each
// column of an x-major segment the pixel that holds the segment's point at
// the column's centre (its end, where it ends inside the column); the same
// by rows for a y-major one.
SpanSet ScanHairline(const Path& path, double flatness, const IRect& limit);

// The region as a path of pixel rectangles (clippath): filled again by
// either rule it paints exactly the region.
Path RegionPath(const SpanSet& region);

}  // namespace vgx::gfx

#endif  // VGX_GFX_SCAN_HH
