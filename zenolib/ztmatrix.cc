// Matrices: the 2x2 transformation a pattern's "matrix" element carries.
//
// Patterns copy and compare matrices, font names read and write them, and
// configuration rules compose them.  Matrices on the stack are plain
// records; only ZtMatrixCopy makes heap ones, charged to "matrix".  The
// rotate, scale and shear operations apply the new transformation on the
// left of the existing one.
#include "ztint.hh"

extern "C" ZtMatrix* ZtMatrixCopy(const ZtMatrix* m) {
  if (!m) return nullptr;
  auto* r = static_cast<ZtMatrix*>(zt::Malloc(sizeof(ZtMatrix)));
  if (!r) return nullptr;
  ZtMemAlloc(ZT_MEM_MATRIX, sizeof(ZtMatrix));
  *r = *m;
  return r;
}

extern "C" void ZtMatrixFree(ZtMatrix* m) {
  if (!m) return;
  ZtMemFree(ZT_MEM_MATRIX, sizeof(ZtMatrix));
  zt::Free(m);
}

extern "C" ZtBool ZtMatrixEqual(const ZtMatrix* a, const ZtMatrix* b) {
  if (a == b) return ZtTrue;
  if (!a || !b) return ZtFalse;
  return a->xx == b->xx && a->xy == b->xy && a->yx == b->yx && a->yy == b->yy;
}

// The product goes through a temporary, so result may be a or b.
extern "C" void ZtMatrixMultiply(ZtMatrix* result, const ZtMatrix* a, const ZtMatrix* b) {
  const ZtMatrix r = {
      a->xx * b->xx + a->xy * b->yx,
      a->xx * b->xy + a->xy * b->yy,
      a->yx * b->xx + a->yy * b->yx,
      a->yx * b->xy + a->yy * b->yy,
  };
  *result = r;
}

extern "C" void ZtMatrixRotate(ZtMatrix* m, double c, double s) {
  const ZtMatrix r = {c, -s, s, c};
  ZtMatrixMultiply(m, &r, m);
}

extern "C" void ZtMatrixScale(ZtMatrix* m, double sx, double sy) {
  const ZtMatrix r = {sx, 0, 0, sy};
  ZtMatrixMultiply(m, &r, m);
}

extern "C" void ZtMatrixShear(ZtMatrix* m, double sh, double sv) {
  const ZtMatrix r = {1, sh, sv, 1};
  ZtMatrixMultiply(m, &r, m);
}
