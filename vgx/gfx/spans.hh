// Sets of device pixels as sorted horizontal spans: what scan conversion
// produces, what a clip is kept as, and what the device paints.  A span
// [x0, x1) lies in device row y (device y grows upwards).
#ifndef VGX_GFX_SPANS_HH
#define VGX_GFX_SPANS_HH

#include <cstdint>
#include <vector>

namespace vgx::gfx {

struct Span {
  int32_t y, x0, x1;
  friend bool operator==(const Span&, const Span&) = default;
};

// Device-pixel rectangle [x0, x1) x [y0, y1).
struct IRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const IRect&, const IRect&) = default;
};

class SpanSet {
 public:
  SpanSet() = default;
  static SpanSet Rect(IRect r);
  // From spans in any order, overlapping or touching: sorts and merges.
  static SpanSet FromPieces(std::vector<Span> pieces);
  // For builders that already emit rows in increasing y with sorted,
  // merged spans in each row.
  static SpanSet FromSorted(std::vector<Span> spans);

  bool Empty() const { return spans_.empty(); }
  const std::vector<Span>& spans() const { return spans_; }
  bool Contains(int32_t x, int32_t y) const;
  // The smallest rectangle around every span (empty for an empty set);
  // kept with the set, so asking costs nothing.
  IRect Bounds() const { return bounds_; }
  // True when the set is exactly one rectangle.
  bool IsRect() const;
  uint64_t PixelCount() const;

  friend SpanSet Intersect(const SpanSet& a, const SpanSet& b);
  friend SpanSet Unite(const SpanSet& a, const SpanSet& b);
  friend bool Overlaps(const SpanSet& a, const SpanSet& b);
  friend bool operator==(const SpanSet&, const SpanSet&) = default;

 private:
  // Works out bounds_ once the spans are in place.
  void FindBounds();

  std::vector<Span> spans_;  // sorted by (y, x0); no two in a row touch
  IRect bounds_;             // around spans_
};

SpanSet Intersect(const SpanSet& a, const SpanSet& b);
// The part of the set inside the rectangle (what intersecting with
// SpanSet::Rect(r) gives, without making that set).
SpanSet Intersect(const SpanSet& a, const IRect& r);
SpanSet Unite(const SpanSet& a, const SpanSet& b);
bool Overlaps(const SpanSet& a, const SpanSet& b);

// The set as rectangles: rows whose spans are the same and that follow one
// another are merged into one rectangle per span, so a filled rectangle
// becomes one rectangle and a rotated one a stack of thin ones.
std::vector<IRect> Rectangles(const SpanSet& s);

// The set moved by whole pixels.
SpanSet Translate(const SpanSet& s, int32_t dx, int32_t dy);

// Finds the values kept one per pixel of a span set, in span order (what
// a recorded image keeps).
class SpanIndex {
 public:
  explicit SpanIndex(const SpanSet& s);
  // The index of pixel (x, y) in span order, or -1 when it is not in the set.
  int64_t Find(int32_t x, int32_t y) const;

 private:
  const SpanSet& set_;
  std::vector<uint64_t> start_;  // index of each span's first pixel
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_SPANS_HH
