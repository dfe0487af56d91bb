// Stroking: the outline of a stroke as a path whose nonzero fill is the
// stroke (strokepath), and the pixels stroke paints.  Line width, dashes
// and the pen are in user space, so a stroke under a non-uniform CTM has
// the elliptical pen PostScript prescribes; curves are flattened in device
// space first, with the flatness.
#ifndef VGX_GFX_STROKE_HH
#define VGX_GFX_STROKE_HH

#include <cstdint>
#include <vector>

#include "gfx/coverage.hh"
#include "gfx/matrix.hh"
#include "gfx/path.hh"
#include "gfx/spans.hh"

namespace vgx::gfx {

enum class LineCap : uint8_t { kButt = 0, kRound = 1, kSquare = 2 };
enum class LineJoin : uint8_t { kMiter = 0, kRound = 1, kBevel = 2 };

struct StrokeParams {
  double width = 1;
  LineCap cap = LineCap::kButt;
  LineJoin join = LineJoin::kMiter;
  double miter_limit = 10;
  std::vector<double> dash;  // empty: solid
  double dash_offset = 0;
  double flatness = 1;
  friend bool operator==(const StrokeParams&, const StrokeParams&) = default;
};

// Checks a dash array as setdash does: kRangeCheck for a negative element
// or one that is not finite, or elements all zero.
Result CheckDash(const std::vector<double>& dash);

// strokepath: the outline, in device space, of stroking `path` (device
// space) under `ctm`: one closed subpath per segment body, join and cap,
// all turning the same way, so that filling it by the nonzero rule paints
// the stroke.  A zero width gives the outline of nothing (an empty path):
// zero-width lines exist only as pixels.  kUndefinedResult for a singular
// CTM; kLimitCheck when the dashes would cut the path into more than a
// million pieces.
Result StrokeOutline(const Path& path, const Matrix& ctm, const StrokeParams& params, Path* out);

// The pixels stroke paints, within `limit`: the outline filled, or for a
// zero width the one-pixel-wide lines of the (dashed) path.
Result ScanStroke(const Path& path, const Matrix& ctm, const StrokeParams& params, const IRect& limit,
                  SpanSet* out);

// The coverage of the stroke within `limit` for anti-aliased painting: the
// area of the union of the outline's pieces (exact where they overlap at
// joins and where the path crosses itself), or for a zero width the very pixels ScanStroke gives,
// covered whole (hairlines stay one pixel wide).
Result ScanStrokeCoverage(const Path& path, const Matrix& ctm, const StrokeParams& params, const IRect& limit,
                          CoverageMask* out);

// Stroke adjustment (setstrokeadjust true): the line width becomes a whole
// number of device pixels (at least one) and every point of the path moves
// to the nearest pixel centre for an odd width or pixel corner for an even
// one, so that lines of one width paint the same number of pixels wherever
// they fall.  Returns the adjusted device path and sets params->width.
// Nothing applies it by itself: an operator layer that honours
// setstrokeadjust passes the adjusted pair to every stroke, pattern stroke
// and instroke alike, so that hit tests keep matching what is painted.
Path StrokeAdjust(const Path& path, const Matrix& ctm, StrokeParams* params);

}  // namespace vgx::gfx

#endif  // VGX_GFX_STROKE_HH
