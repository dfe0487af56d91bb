// The imaging core of vgx, and how the interpreter calls into it.
//
// Nothing here knows the interpreter's objects: operators convert their
// operands to the plain types below and call in.
//
// - The interpreter keeps a GState (gstate.hh) per gsave level, behind its
//   opaque pointer with NewGStateCopy and DeleteGState as the copy and free
//   hooks.  Path
//   operators transform user coordinates with gs.ctm (matrix.hh) and build
//   gs.path in device space (path.hh: MoveTo/LineTo/CurveTo/ClosePath, Arc,
//   Arct, AppendRect, Flatten, Reverse, PathBBox, UserElements).
// - Painting goes to a Canvas (canvas.hh).  A context on a display owns an
//   XDevice (device.hh), which is pointed anew (SetTarget) whenever
//   gs.target differs from the device's (setXgcdrawable, grestore,
//   setgstate).  fill/eofill/stroke/
//   erasepage/clip are FillPath, StrokePath, ErasePage and ClipTo in
//   paint.hh; setXgcdrawable resets gs.clip to Clip{} (the whole drawable).
// - strokepath is StrokeOutline (stroke.hh); the hit tests are in
//   hittest.hh; user paths decode with upath.hh into the same Path.
// - setcolorspace/setcolor: the interpreter builds a ColorSpace (color.hh),
//   with its procedures (Indexed lookup, tint transforms) as callables, and
//   stores ToDevice's result in gs.device_color; settransfer stores a
//   Transfer, best sampled (Transfer::Sampled) so that painting never calls
//   back into PostScript.
// - image/imagemask/colorimage: CheckImage, then an Image (image.hh) fed
//   the samples, or reading them from a Stream (stream/stream.hh; the
//   decode filters, FlateDecode and DCTDecode among them, are streams too:
//   stream/filter.hh).  A stream that answers kBlock lets the operator
//   suspend and resume.
// - shfill and shading patterns: PaintShading; tiling patterns: run the
//   PaintProc once onto a PatternCell sized by PatternCellBounds, then
//   PaintTiles over the filled area (shading.hh).
// Failures come back as Result values named after the PostScript errors
// they raise.  The painting calls (paint.hh, Image::Paint, PaintShading,
// PaintTiles) and Image::Create turn exhausted memory into kVMError; the
// geometry calls (path construction, ScanFill, StrokeOutline, the hit tests,
// user-path decoding) let std::bad_alloc through for the operator layer to
// report as VMerror.
#ifndef VGX_GFX_GFX_HH
#define VGX_GFX_GFX_HH

#include "gfx/canvas.hh"
#include "gfx/color.hh"
#include "gfx/device.hh"
#include "gfx/gstate.hh"
#include "gfx/hittest.hh"
#include "gfx/image.hh"
#include "gfx/matrix.hh"
#include "gfx/paint.hh"
#include "gfx/path.hh"
#include "gfx/scan.hh"
#include "gfx/shading.hh"
#include "gfx/spans.hh"
#include "gfx/stroke.hh"
#include "gfx/upath.hh"

#endif  // VGX_GFX_GFX_HH
