// Matrices: equality, products and the left-applied transformations.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The coefficients go in row order, xx and xy above yx and yy. The checks do not abort, so a wrong
// product shows all its wrong coefficients at once.
void ExpectMatrix(const ZtMatrix& m, double xx, double xy, double yx, double yy) {
  EXPECT_DOUBLE_EQ(m.xx, xx);
  EXPECT_DOUBLE_EQ(m.xy, xy);
  EXPECT_DOUBLE_EQ(m.yx, yx);
  EXPECT_DOUBLE_EQ(m.yy, yy);
}

TEST(ZtMatrix, Equality) {
  const ZtMatrix a = {1, 0.5, 0, 1}, b = {1, 0.5, 0, 1}, c = {1, 0.5, 0, 2};
  struct Case {
    const ZtMatrix *x, *y;
    bool equal;
  };
  // A null pointer equals another null but no matrix. c differs from a in yy alone, so a
  // comparison that stopped early would fail.
  const Case cases[] = {
      {&a, &b, true}, {&a, &a, true}, {&a, &c, false},
      {&a, nullptr, false}, {nullptr, &a, false}, {nullptr, nullptr, true},
  };
  for (const Case& k : cases) EXPECT_EQ(ZtMatrixEqual(k.x, k.y) != 0, k.equal);
}

TEST(ZtMatrix, TransformationsApplyOnTheLeft) {
  ZtMatrix m = {1, 0, 0, 1};
  // The arguments are cosine and sine: 0 and 1 make a quarter turn.
  ZtMatrixRotate(&m, 0, 1);
  ExpectMatrix(m, 0, -1, 1, 0);

  m = {1, 0, 0, 1};
  ZtMatrixScale(&m, 2, 3);
  // The shear multiplies from the left: [[1, 0.5], [0, 1]] times [[2, 0], [0, 3]] has xy = 0.5 * 3
  // = 1.5.
  ZtMatrixShear(&m, 0.5, 0);
  ExpectMatrix(m, 2, 1.5, 0, 3);

  // Order matters: shear then scale is [[2, 1], [0, 3]].
  m = {1, 0, 0, 1};
  ZtMatrixShear(&m, 0.5, 0);
  ZtMatrixScale(&m, 2, 3);
  ExpectMatrix(m, 2, 1, 0, 3);
}

TEST(ZtMatrix, MultiplyMayOverwriteAnOperand) {
  const ZtMatrix a0 = {1, 2, 3, 4}, b0 = {5, 6, 7, 8};
  ZtMatrix expected;
  ZtMatrixMultiply(&expected, &a0, &b0);
  ExpectMatrix(expected, 19, 22, 43, 50);

  ZtMatrix a = a0, b = b0;
  ZtMatrixMultiply(&a, &a, &b);
  EXPECT_TRUE(ZtMatrixEqual(&a, &expected));
  // The call above overwrote a, while b still holds b0, so a alone needs restoring before the
  // right operand becomes the target.
  a = a0;
  ZtMatrixMultiply(&b, &a, &b);
  EXPECT_TRUE(ZtMatrixEqual(&b, &expected));
}

TEST(ZtMatrix, HeapCopiesAreCharged) {
  EXPECT_EQ(ZtMatrixCopy(nullptr), nullptr);
  int status = -1;
  zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        const ZtMatrix m = {1, 0.2, 0, 1};
        ZtMatrix* c = ZtMatrixCopy(&m);
        // A reference, so that the checks after ZtMatrixFree see the updated counts.
        const zt::MemRow& row = zt::globals.in_use[ZT_MEM_MATRIX];
        bool ok = c && c != &m && ZtMatrixEqual(c, &m) && row.alloc_count == 1 &&
                  row.alloc_mem == static_cast<int>(sizeof(ZtMatrix));
        ZtMatrixFree(c);
        return ok && row.free_count == 1 && row.free_mem == row.alloc_mem ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
