// Coverage: how much of each device pixel a shape covers, for anti-aliased
// painting.  A mask is a list of runs in increasing (y, x0), none
// overlapping: a run is either fully covered or carries one 8-bit alpha per
// pixel (0 none, 255 all), so that the inside of a large fill costs one run
// per row and only its edge pixels carry values.
//
// ScanCoverage works out the exact area of each pixel square that the
// polygon covers (curves are flattened first), by the signed-area
// accumulation a font rasteriser uses: every edge adds, to the cells it
// passes through, the part of its height that lies in the cell and the part
// of the cell to its right; a row's running sum of heights is the winding
// number integrated over each pixel.  The winding integral is folded by the
// fill rule (nonzero: its size, at most 1; even-odd: its distance to the
// nearest even number), which is the exact area wherever the winding number
// is the same on every covered part of a pixel — everywhere but the pixels
// where two edges of the path cross or overlap, where it is an estimate
// within the shares of the edges involved.  ScanUnionCoverage is exact
// there too, at the cost of sorting each row's edges.
#ifndef VGX_GFX_COVERAGE_HH
#define VGX_GFX_COVERAGE_HH

#include <cstdint>
#include <vector>

#include "gfx/path.hh"
#include "gfx/scan.hh"
#include "gfx/spans.hh"

namespace vgx::gfx {

struct CoverRun {
  static constexpr uint32_t kFull = UINT32_MAX;
  int32_t y, x0, x1;
  uint32_t at;  // kFull, or the index of pixel x0's alpha in the mask's values
  bool Full() const { return at == kFull; }
};

class CoverageMask {
 public:
  CoverageMask() = default;
  // Every pixel of the set fully covered.
  static CoverageMask FromSpans(const SpanSet& s);
  // A mask from runs and values as runs() and alpha() give them (what a
  // cache kept), moved by whole pixels.
  static CoverageMask FromParts(const CoverRun* runs, size_t nruns, const uint8_t* alpha, size_t nalpha,
                                int32_t dx = 0, int32_t dy = 0);

  bool Empty() const { return runs_.empty(); }
  const std::vector<CoverRun>& runs() const { return runs_; }
  const std::vector<uint8_t>& alpha() const { return alpha_; }
  // The alpha of pixel (x, y) (0 outside the mask).
  uint8_t At(int32_t x, int32_t y) const;
  // The pixels with any coverage.
  SpanSet Area() const;
  // True when some pixel is covered in part.
  bool HasPartial() const;

  // For builders, in increasing (y, x): a run of pixels all covered by
  // `alpha` (nothing for 0), or one pixel each for the values given.  Runs
  // that follow one another in a row and are of one kind are merged.
  void AddRun(int32_t y, int32_t x0, int32_t x1, uint8_t alpha);
  void AddPixels(int32_t y, int32_t x0, const uint8_t* values, int32_t n);

 private:
  std::vector<CoverRun> runs_;
  std::vector<uint8_t> alpha_;
};

// The product of two masks (what one shape shows through another: a fill
// through an anti-aliased clip).
CoverageMask Multiply(const CoverageMask& a, const CoverageMask& b);
// The part of the mask on the pixels of the set.
CoverageMask Intersect(const CoverageMask& m, const SpanSet& s);

// The coverage of the path's fill within `limit` (see above).
CoverageMask ScanCoverage(const Path& path, FillRule rule, double flatness, const IRect& limit);
// The same for a path whose subpaths each do not overlap themselves (a
// stroke's outline: convex pieces), exact also where they overlap one
// another (a stroke's pieces at its joins, where it crosses itself): where
// the reaches of subpaths in a row overlap, the row is cut at the heights
// where their edges end or cross, and between the cuts only the boundaries
// of what the rule fills are accumulated, so every pixel has the area of
// the filled region.  Costs a sort of those edges per cut.
CoverageMask ScanUnionCoverage(const Path& path, FillRule rule, double flatness, const IRect& limit);

}  // namespace vgx::gfx

#endif  // VGX_GFX_COVERAGE_HH
