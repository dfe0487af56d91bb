// The graphics state record the interpreter keeps on its gsave stack: the
// CTM, the current path, the stroke parameters, the colour (as the space and
// operands the program gave and as the device colour they make), transfer,
// the clip and the drawable the device paints into.  It is a plain value:
// gsave copies it, grestore assigns it back.
#ifndef VGX_GFX_GSTATE_HH
#define VGX_GFX_GSTATE_HH

#include <memory>
#include <vector>

#include "gfx/color.hh"
#include "gfx/coverage.hh"
#include "gfx/matrix.hh"
#include "gfx/path.hh"
#include "gfx/spans.hh"
#include "gfx/stroke.hh"

namespace vgx::gfx {

// The clip: the device pixels painting may reach, which clippath reports
// as a path of pixel rectangles (ClipPath).  `whole` means the whole
// drawable (initclip), so that a later setXgcdrawable of another size
// needs no new region.
// Under anti-aliasing a clip also keeps how much of each of its pixels it
// covers (`cover`, null when every pixel is covered whole); `region` is
// then the pixels it covers at all.
struct Clip {
  bool whole = true;
  SpanSet region;  // when !whole
  std::shared_ptr<const CoverageMask> cover;
};

// Where painting goes: the X drawable, the caller's GC whose clip and plane
// mask are copied, and the device origin in the drawable's X coordinates.
struct Target {
  unsigned long gc = 0;        // the caller's GC id (0: none)
  unsigned long drawable = 0;  // 0: nothing to paint on
  int x = 0, y = 0;
  ColorInfo colorinfo;
  // Same drawable, GC and origin: the device need not be pointed anew (a
  // colorinfo change needs no new GC; pixels are worked out per paint).
  friend bool operator==(const Target& a, const Target& b) {
    return a.gc == b.gc && a.drawable == b.drawable && a.x == b.x && a.y == b.y;
  }
};

struct GState {
  Matrix ctm;
  Path path;
  StrokeParams stroke;  // width, cap, join, miter limit, dash, flatness
  bool stroke_adjust = false;  // see StrokeAdjust (stroke.hh)
  // Fills, strokes and clips paint coverage on a canvas that blends it.
  bool antialias = false;
  double smoothness = 0.02;

  std::shared_ptr<const ColorSpace> space = ColorSpace::Device(SpaceFamily::kGray);
  std::vector<double> color{0};  // the operands of setcolor in `space`
  DeviceColor device_color;      // what they make (black at first)
  TransferSet transfer;

  Clip clip;
  Target target;
};

// For an interpreter that keeps the state behind an opaque pointer in its
// own graphics-state objects: a new copy of *from (the initial state for
// null), or null when memory runs out; the caller owns it and drops it with
// DeleteGState.
void* NewGStateCopy(const void* from);
void DeleteGState(void* gs);

}  // namespace vgx::gfx

#endif  // VGX_GFX_GSTATE_HH
