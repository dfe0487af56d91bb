// Hit tests: infill, ineofill and instroke (and their user-path forms)
// with a point or an aperture, answered by the painting rule itself.  A
// point is inside when the device pixel that holds it would be painted (so
// a point on an edge counts exactly when the pixel there is painted); an
// aperture hits when a pixel it would paint is one the shape would paint.
#ifndef VGX_GFX_HITTEST_HH
#define VGX_GFX_HITTEST_HH

#include "gfx/path.hh"
#include "gfx/scan.hh"
#include "gfx/stroke.hh"

namespace vgx::gfx {

// The device pixel rectangle around every point of a path (curve control
// points included), empty for an empty path or one not finite.
IRect PathPixelBounds(const Path& path);

// `point` is in device space.
bool InFill(const Path& path, FillRule rule, double flatness, Point point);
bool InStroke(const Path& path, const Matrix& ctm, const StrokeParams& params, Point point);

// `aperture` is a device-space path, filled by the nonzero rule.
bool InFillAperture(const Path& path, FillRule rule, double flatness, const Path& aperture);
bool InStrokeAperture(const Path& path, const Matrix& ctm, const StrokeParams& params, const Path& aperture);

}  // namespace vgx::gfx

#endif  // VGX_GFX_HITTEST_HH
