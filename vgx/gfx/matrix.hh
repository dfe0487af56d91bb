// The CTM algebra: PostScript's six-number matrices [a b c d tx ty], which
// map a user point (x, y) to (a x + c y + tx, b x + d y + ty).  Matrices
// compose as PostScript writes them: concat(m, n) is "m then n".
#ifndef VGX_GFX_MATRIX_HH
#define VGX_GFX_MATRIX_HH

#include <optional>

namespace vgx::gfx {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const Matrix&, const Matrix&) = default;

  static Matrix Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // angle in degrees, counter-clockwise; multiples of 90 are exact.
  static Matrix Rotate(double degrees);

  // The point transformed (transform) and the distance transformed
  // (dtransform: no translation).
  Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Point ApplyDelta(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
  double Determinant() const { return a * d - b * c; }
  // The inverse, or nothing for a singular matrix (undefinedresult).
  std::optional<Matrix> Inverse() const;
};

// m applied first, then n (concatmatrix m n): the CTM after "m concat" is
// Concat(m, ctm).
Matrix Concat(const Matrix& m, const Matrix& n);

// itransform and idtransform: nothing when the matrix is singular.
std::optional<Point> InverseApply(const Matrix& m, Point p);
std::optional<Point> InverseApplyDelta(const Matrix& m, Point p);

}  // namespace vgx::gfx

#endif  // VGX_GFX_MATRIX_HH
