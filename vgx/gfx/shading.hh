// Smooth shading and tiling patterns.
//
// Functions: sampled (type 0), exponential (type 2) and stitching (type
// 3), evaluated with their Domain, Range, Encode and Decode.  Shadings:
// function-based (type 1), axial (type 2) and radial (type 3), painted
// pixel by pixel from each pixel's centre.  A tiling pattern is painted by
// repeating one painted cell: the interpreter runs PaintProc once onto a
// PatternCell (a canvas that records what is painted), and PaintTiles
// stamps the recording at every step that reaches the area.
#ifndef VGX_GFX_SHADING_HH
#define VGX_GFX_SHADING_HH

#include <memory>
#include <optional>
#include <vector>

#include "gfx/canvas.hh"
#include "gfx/gstate.hh"

namespace vgx::gfx {

struct Function {
  int type = 2;
  std::vector<double> domain;  // 2 per input
  std::vector<double> range;   // 2 per output (optional for types 2 and 3)
  // Type 0.
  std::vector<int> size;       // samples per input
  int bits = 8;                // BitsPerSample: 1, 2, 4, 8, 12, 16, 24, 32
  std::vector<double> encode;  // 2 per input (type 0) or per function (type 3)
  std::vector<double> decode;  // 2 per output
  std::vector<uint8_t> samples;
  // Type 2.
  std::vector<double> c0, c1;
  double n = 1;
  // Type 3.
  std::vector<Function> functions;
  std::vector<double> bounds;

  int Inputs() const { return static_cast<int>(domain.size() / 2); }
  int Outputs() const;
  // kRangeCheck when the dictionary is inconsistent (wrong array lengths,
  // too few samples, bounds out of order).
  Result Check() const;
  // out must hold Outputs() values; in must hold Inputs().
  void Eval(const double* in, double* out) const;
};

struct Shading {
  int type = 2;  // 1, 2 or 3
  std::shared_ptr<const ColorSpace> space;
  // One function of all outputs, or one per colour component.
  std::vector<Function> functions;
  std::vector<double> background;  // used by shading patterns only
  std::optional<BBox> bbox;        // in shading space
  // Type 1.
  std::vector<double> domain{0, 1, 0, 1};
  Matrix matrix;  // shading space of type 1 to its target space
  // Types 2 and 3.
  std::vector<double> coords;  // x0 y0 x1 y1 (axial) or x0 y0 r0 x1 y1 r1
  double t0 = 0, t1 = 1;
  bool extend0 = false, extend1 = false;

  // kRangeCheck for a malformed shading.
  Result Check() const;
  // The colour-space components at a shading-space point, or false where
  // the shading paints nothing.
  bool ColorAt(Point p, double* comps) const;
};

// shfill (space_to_device = the CTM), or a shading pattern's fill of a
// path (the pattern matrix, and `area` the path's pixels); clipped to the
// state's clip and the canvas.
Result PaintShading(Canvas& canvas, const GState& gs, const Shading& sh, const Matrix& space_to_device,
                    const SpanSet* area = nullptr);

// Records painting in device pixels: what the interpreter paints in a
// pattern's PaintProc.  Its bounds are the cell's bounding box in device
// space (under the pattern matrix), so nothing outside the cell is kept.
class PatternCell final : public Canvas {
 public:
  explicit PatternCell(IRect bounds) : bounds_(bounds) {}
  IRect Bounds() const override { return bounds_; }
  void FillSpans(const SpanSet& spans, unsigned long pixel) override;
  Result PutPixels(const SpanSet& spans, const RowPixels& pixels) override;

  struct Op {
    SpanSet spans;
    unsigned long pixel;             // for a fill
    std::vector<unsigned long> px;   // for pixels: one per pixel of spans, in order
  };
  const std::vector<Op>& ops() const { return ops_; }

 private:
  IRect bounds_;
  std::vector<Op> ops_;
};

struct TilingPattern {
  Matrix matrix;  // pattern space to device space (Matrix concatenated with the CTM of makepattern)
  BBox bbox;      // the cell, in pattern space
  double xstep = 1, ystep = 1;
  bool uncolored = false;  // PaintType 2: the cell gives shape only
};

// The device pixels of a pattern's cell bounding box (what PatternCell takes).
IRect PatternCellBounds(const TilingPattern& pat);

// Paints the cell at every step of the pattern that reaches `area` (the
// filled path's pixels within the clip); an uncoloured pattern paints its
// shape in `pixel`.  Steps land on whole device pixels (rounded), so every
// copy of the cell is the same.  kUndefinedResult for steps of zero length
// or parallel steps; kLimitCheck when more than a million copies would be
// needed.
Result PaintTiles(Canvas& canvas, const PatternCell& cell, const TilingPattern& pat, const SpanSet& area,
                  unsigned long pixel);

}  // namespace vgx::gfx

#endif  // VGX_GFX_SHADING_HH
