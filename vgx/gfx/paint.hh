// The painting operators over a graphics state and a canvas: fill, eofill,
// stroke, erasepage and the clip operators, by the pixel rule or, when the
// state asks for anti-aliasing and the canvas blends, by coverage.  Each clips to the state's clip
// and the canvas bounds, and turns the colour into a pixel through the
// state's colorinfo and transfer functions.  Failing allocations come back
// as kVMError with nothing painted or changed.
#ifndef VGX_GFX_PAINT_HH
#define VGX_GFX_PAINT_HH

#include "gfx/canvas.hh"
#include "gfx/gstate.hh"
#include "gfx/scan.hh"

namespace vgx::gfx {

// The pixel the state's colour paints.
unsigned long PixelOf(const GState& gs);

// What painting may reach: the clip within the canvas.
SpanSet Visible(const Canvas& canvas, const Clip& clip);

Result FillPath(Canvas& canvas, const GState& gs, FillRule rule);
// Paints a coverage mask (device pixels) in the state's colour through its
// clip, blended where the canvas blends: what anti-aliased text paints.
Result FillMask(Canvas& canvas, const GState& gs, const CoverageMask& mask);
Result StrokePath(Canvas& canvas, const GState& gs);
// erasepage: the whole canvas in white as colorinfo says, whatever the
// clip path and the transfer functions.
void ErasePage(Canvas& canvas, const GState& gs);

// clip, eoclip and rectclip: the clip becomes its intersection with the
// path's fill; `bounds` is the canvas's.  A smooth clip keeps the
// coverage of its edges too (Clip::cover), which anti-aliased painting is
// multiplied by.
Result ClipTo(Clip& clip, const Path& path, FillRule rule, double flatness, const IRect& bounds,
              bool smooth = false);
// The pixels of the clip within the bounds.
SpanSet ClipRegion(const Clip& clip, const IRect& bounds);
// clippath: the clip as a path (the canvas rectangle after initclip).
Path ClipPath(const Clip& clip, const IRect& bounds);

}  // namespace vgx::gfx

#endif  // VGX_GFX_PAINT_HH
