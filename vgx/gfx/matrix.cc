// The CTM algebra (see matrix.hh).
#include "gfx/matrix.hh"

#include <cmath>

namespace vgx::gfx {

Matrix Matrix::Rotate(double degrees) {
  // Quarter turns are the common case (landscape pages, rotated images);
  // sin and cos of them would leave 6e-17 where a 0 belongs.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  double s, c;
  if (r == 0) { s = 0; c = 1; }
  else if (r == 90) { s = 1; c = 0; }
  else if (r == 180) { s = 0; c = -1; }
  else if (r == 270) { s = -1; c = 0; }
  else {
    const double rad = r * M_PI / 180.0;
    s = std::sin(rad);
    c = std::cos(rad);
  }
  return {c, s, -s, c, 0, 0};
}

std::optional<Matrix> Matrix::Inverse() const {
  const double det = Determinant();
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Matrix r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = (c * ty - d * tx) / det;
  r.ty = (b * tx - a * ty) / det;
  return r;
}

Matrix Concat(const Matrix& m, const Matrix& n) {
  return {m.a * n.a + m.b * n.c,         m.a * n.b + m.b * n.d,
          m.c * n.a + m.d * n.c,         m.c * n.b + m.d * n.d,
          m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}

std::optional<Point> InverseApply(const Matrix& m, Point p) {
  auto inv = m.Inverse();
  if (!inv) return std::nullopt;
  return inv->Apply(p);
}

std::optional<Point> InverseApplyDelta(const Matrix& m, Point p) {
  auto inv = m.Inverse();
  if (!inv) return std::nullopt;
  return inv->ApplyDelta(p);
}

}  // namespace vgx::gfx
