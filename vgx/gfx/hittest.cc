// Hit tests (see hittest.hh): each asks the scan converter about the few
// pixels in question only, so a test costs little however big the path is.
#include "gfx/hittest.hh"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vgx::gfx {

namespace {

// The pixel that holds a device point, as a one-pixel rectangle; empty
// when the point is not finite or lies outside the 32-bit pixel grid.
IRect hit_pixel(Point p) {
  constexpr double kMax = std::numeric_limits<int32_t>::max() - 1;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMax || std::fabs(p.y) > kMax) return {};
  const auto x = static_cast<int32_t>(std::floor(p.x)), y = static_cast<int32_t>(std::floor(p.y));
  return {x, y, x + 1, y + 1};
}

SpanSet hit_aperture_pixels(const Path& aperture, double flatness, IRect* bounds) {
  *bounds = PathPixelBounds(aperture);
  if (bounds->Empty()) return {};
  return ScanFill(aperture, FillRule::kNonZero, flatness, *bounds);
}

}  // namespace

IRect PathPixelBounds(const Path& path) {
  if (path.points().empty()) return {};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Point& p : path.points()) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
  }
  constexpr double kMax = std::numeric_limits<int32_t>::max() / 2;
  auto clampi = [&](double v) { return static_cast<int32_t>(std::clamp(v, -kMax, kMax)); };
  // A pixel whose edge the path only touches is not painted, but one more
  // column and row on each side keeps zero-width lines on a pixel edge in.
  return {clampi(std::floor(x0)) - 1, clampi(std::floor(y0)) - 1, clampi(std::ceil(x1)) + 1,
          clampi(std::ceil(y1)) + 1};
}

bool InFill(const Path& path, FillRule rule, double flatness, Point point) {
  const IRect px = hit_pixel(point);
  if (px.Empty()) return false;
  return !ScanFill(path, rule, flatness, px).Empty();
}

bool InStroke(const Path& path, const Matrix& ctm, const StrokeParams& params, Point point) {
  const IRect px = hit_pixel(point);
  if (px.Empty()) return false;
  SpanSet s;
  if (ScanStroke(path, ctm, params, px, &s) != Result::kOk) return false;
  return !s.Empty();
}

bool InFillAperture(const Path& path, FillRule rule, double flatness, const Path& aperture) {
  IRect b;
  const SpanSet ap = hit_aperture_pixels(aperture, flatness, &b);
  if (ap.Empty()) return false;
  return Overlaps(ap, ScanFill(path, rule, flatness, ap.Bounds()));
}

bool InStrokeAperture(const Path& path, const Matrix& ctm, const StrokeParams& params, const Path& aperture) {
  IRect b;
  const SpanSet ap = hit_aperture_pixels(aperture, params.flatness, &b);
  if (ap.Empty()) return false;
  SpanSet s;
  if (ScanStroke(path, ctm, params, ap.Bounds(), &s) != Result::kOk) return false;
  return Overlaps(ap, s);
}

}  // namespace vgx::gfx
