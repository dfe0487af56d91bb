// The current path, in device space: subpaths of line and curve segments
// as moveto/lineto/curveto/closepath build them, the arc family's geometry
// (worked out in user space and transformed, so an arc under a skewed CTM
// is an ellipse), flattening, reversal, the bounding box and the
// enumeration pathforall walks.
#ifndef VGX_GFX_PATH_HH
#define VGX_GFX_PATH_HH

#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/matrix.hh"

namespace vgx::gfx {

// What a path call can fail with; the operator layer raises the PostScript
// error of the same name.
enum class Result : uint8_t {
  kOk,
  kNoCurrentPoint,
  kUndefinedResult,
  kRangeCheck,
  kLimitCheck,
  kTypeCheck,
  kIOError,
  kVMError,
};

enum class SegKind : uint8_t { kMove, kLine, kCurve, kClose };

// One element as pathforall hands it out: kMove and kLine use pts[0],
// kCurve pts[0..2], kClose none.
struct PathElement {
  SegKind kind;
  Point pts[3];
};

class Path {
 public:
  // Device-space construction.  A moveto right after a moveto replaces it;
  // a lineto or curveto after closepath starts a new subpath at the closed
  // one's start, as PostScript does.
  void MoveTo(Point p);
  Result LineTo(Point p);
  Result CurveTo(Point c1, Point c2, Point p);
  // Closes the current subpath (nothing when it is already closed or there
  // is none).
  void ClosePath();
  void Clear();
  // Appends another path's subpaths (uappend, charpath).
  void Append(const Path& other);

  bool Empty() const { return kinds_.empty(); }
  bool HasCurrentPoint() const { return has_current_; }
  // The current point in device space; meaningful when HasCurrentPoint().
  Point CurrentPoint() const { return current_; }
  bool HasCurves() const;

  const std::vector<SegKind>& kinds() const { return kinds_; }
  const std::vector<Point>& points() const { return pts_; }
  // The memory the elements take (for accounting).
  size_t Bytes() const { return kinds_.size() * sizeof(SegKind) + pts_.size() * sizeof(Point); }

  // Device-space elements in order.
  std::vector<PathElement> Elements() const;

  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<SegKind> kinds_;
  std::vector<Point> pts_;  // kMove, kLine: 1 point; kCurve: 3; kClose: 0
  bool has_current_ = false;
  bool closed_ = false;     // the last element is a closepath
  Point current_;
  Point start_;             // the current subpath's first point
};

// arc and arcn (user-space centre, radius and angles in degrees): a line
// to the arc's start when there is a current point, else a moveto, then
// Bezier curves of at most 90 degrees each.  arcn runs clockwise.
Result Arc(Path& path, const Matrix& ctm, double cx, double cy, double r, double a1, double a2,
           bool clockwise = false);

// arct and arcto: the arc of radius r tangent to the line from the current
// point to (x1, y1) and the line from there to (x2, y2).  Stores the two
// tangent points (user space) for arcto.  Collinear points or r = 0 give a
// line to (x1, y1).
Result Arct(Path& path, const Matrix& ctm, double x1, double y1, double x2, double y2, double r,
            Point* t1 = nullptr, Point* t2 = nullptr);

// rectfill, rectstroke and rectclip's path: a closed subpath per rectangle,
// drawn (x,y) -> (x+w,y) -> (x+w,y+h) -> (x,y+h) in user space.
void AppendRect(Path& path, const Matrix& ctm, double x, double y, double w, double h);

// The path with every curve replaced by lines that stay within `flatness`
// device pixels of it (flattenpath, and everything that fills or strokes).
// The lines a flattening makes for all curves of a path together are at
// most about this many: past it the flatness is made coarser.
inline constexpr size_t kMaxFlatLines = 1u << 20;
Path Flatten(const Path& path, double flatness);

// The edges of a flattened path's polygons, each subpath closed back to its
// start: edge(a, b) for every line (the closing ones too), subpath() as each
// subpath begins.  What the scan converters build their edge lists from.
template <typename Edge, typename Subpath>
void ForEachPolygonEdge(const Path& flat, Edge edge, Subpath subpath) {
  const std::vector<Point>& pts = flat.points();
  Point start, cur;
  bool open = false;
  size_t at = 0;
  for (SegKind kind : flat.kinds()) {
    switch (kind) {
      case SegKind::kMove:
        if (open) edge(cur, start);
        subpath();
        start = cur = pts[at++];
        open = true;
        break;
      case SegKind::kLine:
        edge(cur, pts[at]);
        cur = pts[at++];
        break;
      case SegKind::kClose:
        if (open) edge(cur, start);
        cur = start;
        open = false;
        break;
      case SegKind::kCurve: at += 3; break;  // flattened away
    }
  }
  if (open) edge(cur, start);
}

// reversepath: each subpath's segments in the opposite order, closed
// subpaths staying closed.
Path Reverse(const Path& path);

struct BBox {
  double llx, lly, urx, ury;
};
// pathbbox: the user-space box around the device-space box of every point
// of the path, curve control points included.  kNoCurrentPoint for an empty
// path, kUndefinedResult for a singular CTM.
Result PathBBox(const Path& path, const Matrix& ctm, BBox* box);

// pathforall's elements in user space; nothing for a singular CTM.
std::optional<std::vector<PathElement>> UserElements(const Path& path, const Matrix& ctm);

}  // namespace vgx::gfx

#endif  // VGX_GFX_PATH_HH
