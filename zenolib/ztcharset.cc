// Character sets: the Unicode coverage of a font, or what a request needs.
//
// A set is a sorted array of 256-code-point pages, each a 256-bit leaf, so
// that a font's few hundred to few tens of thousands of code points cost a
// handful of pages.  Lookups are binary searches over the 16-bit page
// numbers; set algebra and counting are one merge pass over the pages of
// both operands, skipping runs of one operand by repositioning its iterator
// with a page search.  Sets are reference counted and built once, then only
// read, so the page arrays grow by exactly one element per new page.
// Constant sets (made by the text-form reader, which shares their leaves)
// are never changed or freed.
//
// Accounting: the record and both page arrays are charged to "charset",
// every leaf to "charnode".  A null set reads as the empty set.
#include "ztint.hh"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zt {
namespace {

constexpr uint32_t kCharSetEnd = 0xFFFFFFFF;
constexpr uint32_t kCharSetLimit = 0x1000000;  // page numbers are 16 bits

int ztcharset_num(const ZtCharSet* cs) { return cs ? cs->num : 0; }

int ztcharset_leaf_count(const ZtCharLeaf* leaf) {
  int n = 0;
  for (uint32_t w : leaf->map) n += std::popcount(w);
  return n;
}

// The word-by-word combinations of the three set operations; each reports
// whether the combined leaf is worth keeping.
struct ztcharset_and {
  bool operator()(ZtCharLeaf* r, const ZtCharLeaf* a, const ZtCharLeaf* b) const {
    uint32_t any = 0;
    for (int i = 0; i < 8; i++) any |= r->map[i] = a->map[i] & b->map[i];
    return any != 0;
  }
};
struct ztcharset_or {
  bool operator()(ZtCharLeaf* r, const ZtCharLeaf* a, const ZtCharLeaf* b) const {
    for (int i = 0; i < 8; i++) r->map[i] = a->map[i] | b->map[i];
    return true;
  }
};
struct ztcharset_and_not {
  bool operator()(ZtCharLeaf* r, const ZtCharLeaf* a, const ZtCharLeaf* b) const {
    uint32_t any = 0;
    for (int i = 0; i < 8; i++) any |= r->map[i] = a->map[i] & ~b->map[i];
    return any != 0;
  }
};

// The merge under intersection, union and difference.  Pages of a alone
// are copied with aonly, pages of b alone with bonly; otherwise the
// iterator that is behind jumps to the other's page.  An exhausted iterator
// sits at 0xFFFFFFFF, above every page.
template <typename Overlap>
ZtCharSet* ztcharset_operate(const ZtCharSet* a, const ZtCharSet* b, Overlap overlap,
                             bool aonly, bool bonly) {
  ZtCharSet* r = ZtCharSetCreate();
  if (!r) return nullptr;
  ZtCharSetIter ai, bi;
  ZtCharSetIterStart(a, &ai);
  ZtCharSetIterStart(b, &bi);
  while (ai.leaf || (bonly && bi.leaf)) {
    if (!bi.leaf && !aonly) break;
    bool ok = true;
    if (ai.ucs4 < bi.ucs4) {
      if (aonly) {
        ok = ZtCharSetAddLeaf(r, ai.ucs4, ai.leaf);
        ZtCharSetIterNext(a, &ai);
      } else {
        ai.ucs4 = bi.ucs4;
        ZtCharSetIterSet(a, &ai);
      }
    } else if (bi.ucs4 < ai.ucs4) {
      if (bonly) {
        ok = ZtCharSetAddLeaf(r, bi.ucs4, bi.leaf);
        ZtCharSetIterNext(b, &bi);
      } else {
        bi.ucs4 = ai.ucs4;
        ZtCharSetIterSet(b, &bi);
      }
    } else {
      ZtCharLeaf leaf;
      if (overlap(&leaf, ai.leaf, bi.leaf)) ok = ZtCharSetAddLeaf(r, ai.ucs4, &leaf);
      ZtCharSetIterNext(a, &ai);
      ZtCharSetIterNext(b, &bi);
    }
    if (!ok) {
      ZtCharSetDestroy(r);
      return nullptr;
    }
  }
  return r;
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Records and references -------------------------------------------

extern "C" ZtCharSet* ZtCharSetCreate(void) {
  auto* cs = static_cast<ZtCharSet*>(Malloc(sizeof(ZtCharSet)));
  if (!cs) return nullptr;
  ZtMemAlloc(ZT_MEM_CHARSET, sizeof(ZtCharSet));
  cs->ref = 1;
  cs->constant = ZtFalse;
  cs->num = 0;
  cs->leaves = nullptr;
  cs->numbers = nullptr;
  return cs;
}

extern "C" ZtCharSet* ZtCharSetNew(void) { return ZtCharSetCreate(); }

extern "C" void ZtCharSetDestroy(ZtCharSet* cs) {
  if (!cs || cs->constant) return;
  if (--cs->ref > 0) return;
  for (int i = 0; i < cs->num; i++) {
    ZtMemFree(ZT_MEM_CHARNODE, sizeof(ZtCharLeaf));
    Free(cs->leaves[i]);
  }
  ZtCharSetFreeShell(cs);
}

extern "C" void ZtCharSetFreeShell(ZtCharSet* cs) {
  if (cs->num) {
    ZtMemFree(ZT_MEM_CHARSET, MemSize(cs->num * sizeof(ZtCharLeaf*)));
    ZtMemFree(ZT_MEM_CHARSET, MemSize(cs->num * sizeof(uint16_t)));
  }
  Free(cs->leaves);
  Free(cs->numbers);
  ZtMemFree(ZT_MEM_CHARSET, sizeof(ZtCharSet));
  Free(cs);
}

extern "C" ZtCharSet* ZtCharSetCopy(ZtCharSet* cs) {
  if (cs) cs->ref++;
  return cs;
}

// ---- Pages ------------------------------------------------------------

extern "C" int ZtCharSetFindLeafPos(const ZtCharSet* cs, uint32_t ucs4) {
  const uint32_t page = ucs4 >> 8;  // not narrowed: 0x1000041 is not page 0
  int low = 0, high = ztcharset_num(cs) - 1;
  while (low <= high) {
    int mid = (low + high) >> 1;
    uint32_t here = cs->numbers[mid];
    if (here == page) return mid;
    if (here < page)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return ~low;
}

extern "C" ZtCharLeaf* ZtCharSetFindLeaf(const ZtCharSet* cs, uint32_t ucs4) {
  int pos = ZtCharSetFindLeafPos(cs, ucs4);
  return pos >= 0 ? cs->leaves[pos] : nullptr;
}

// Both arrays are replaced by new ones a page longer, and the old ones are
// released only once both exist, so a failure leaves the set, and its
// accounting, exactly as it was.
extern "C" ZtBool ZtCharSetPutLeaf(ZtCharSet* cs, uint32_t ucs4, ZtCharLeaf* leaf, int pos) {
  if ((ucs4 >> 8) > 0xFFFF || pos < 0 || pos > cs->num) return ZtFalse;
  const std::size_t n = static_cast<std::size_t>(cs->num);
  auto** leaves = static_cast<ZtCharLeaf**>(Malloc((n + 1) * sizeof(ZtCharLeaf*)));
  auto* numbers = static_cast<uint16_t*>(leaves ? Malloc((n + 1) * sizeof(uint16_t)) : nullptr);
  if (!numbers) {
    Free(leaves);
    return ZtFalse;
  }
  const std::size_t p = static_cast<std::size_t>(pos);
  if (n) {
    std::memcpy(leaves, cs->leaves, p * sizeof(ZtCharLeaf*));
    std::memcpy(leaves + p + 1, cs->leaves + p, (n - p) * sizeof(ZtCharLeaf*));
    std::memcpy(numbers, cs->numbers, p * sizeof(uint16_t));
    std::memcpy(numbers + p + 1, cs->numbers + p, (n - p) * sizeof(uint16_t));
  }
  leaves[p] = leaf;
  numbers[p] = static_cast<uint16_t>(ucs4 >> 8);
  MemMove(ZT_MEM_CHARSET, MemSize(n * sizeof(ZtCharLeaf*)), MemSize((n + 1) * sizeof(ZtCharLeaf*)));
  MemMove(ZT_MEM_CHARSET, MemSize(n * sizeof(uint16_t)), MemSize((n + 1) * sizeof(uint16_t)));
  Free(cs->leaves);
  Free(cs->numbers);
  cs->leaves = leaves;
  cs->numbers = numbers;
  cs->num++;
  return ZtTrue;
}

extern "C" ZtCharLeaf* ZtCharSetFindLeafCreate(ZtCharSet* cs, uint32_t ucs4) {
  int pos = ZtCharSetFindLeafPos(cs, ucs4);
  if (pos >= 0) return cs->leaves[pos];
  if ((ucs4 >> 8) > 0xFFFF) return nullptr;
  auto* leaf = static_cast<ZtCharLeaf*>(Malloc(sizeof(ZtCharLeaf)));
  if (!leaf) return nullptr;
  ZtMemAlloc(ZT_MEM_CHARNODE, sizeof(ZtCharLeaf));
  std::memset(leaf, 0, sizeof(ZtCharLeaf));
  if (!ZtCharSetPutLeaf(cs, ucs4, leaf, ~pos)) {
    ZtMemFree(ZT_MEM_CHARNODE, sizeof(ZtCharLeaf));
    Free(leaf);
    return nullptr;
  }
  return leaf;
}

extern "C" ZtBool ZtCharSetInsertLeaf(ZtCharSet* cs, uint32_t ucs4, ZtCharLeaf* leaf) {
  int pos = ZtCharSetFindLeafPos(cs, ucs4);
  if (pos >= 0) {
    cs->leaves[pos] = leaf;
    return ZtTrue;
  }
  return ZtCharSetPutLeaf(cs, ucs4, leaf, ~pos);
}

extern "C" ZtBool ZtCharSetAddLeaf(ZtCharSet* cs, uint32_t ucs4, const ZtCharLeaf* leaf) {
  ZtCharLeaf* mine = ZtCharSetFindLeafCreate(cs, ucs4);
  if (!mine) return ZtFalse;
  *mine = *leaf;
  return ZtTrue;
}

// ---- Iteration --------------------------------------------------------

extern "C" void ZtCharSetIterSet(const ZtCharSet* cs, ZtCharSetIter* iter) {
  int pos = ZtCharSetFindLeafPos(cs, iter->ucs4);
  if (pos < 0) {
    pos = ~pos;
    if (pos == ztcharset_num(cs)) {
      iter->ucs4 = kCharSetEnd;
      iter->leaf = nullptr;
      return;
    }
    iter->ucs4 = static_cast<uint32_t>(cs->numbers[pos]) << 8;
  }
  iter->leaf = cs->leaves[pos];
  iter->pos = pos;
}

extern "C" void ZtCharSetIterStart(const ZtCharSet* cs, ZtCharSetIter* iter) {
  iter->ucs4 = 0;
  iter->pos = 0;
  ZtCharSetIterSet(cs, iter);
}

extern "C" void ZtCharSetIterNext(const ZtCharSet* cs, ZtCharSetIter* iter) {
  int pos = iter->pos + 1;
  if (pos >= ztcharset_num(cs)) {
    iter->ucs4 = kCharSetEnd;
    iter->leaf = nullptr;
    return;
  }
  iter->leaf = cs->leaves[pos];
  iter->ucs4 = static_cast<uint32_t>(cs->numbers[pos]) << 8;
  iter->pos = pos;
}

extern "C" uint32_t ZtCharSetNextPage(const ZtCharSet* a, uint32_t map[8], uint32_t* next) {
  ZtCharSetIter ai;
  ai.ucs4 = *next;
  ZtCharSetIterSet(a, &ai);
  if (!ai.leaf) return kCharSetEnd;
  std::memcpy(map, ai.leaf->map, sizeof(ai.leaf->map));
  const uint32_t reached = ai.ucs4;
  ZtCharSetIterNext(a, &ai);
  *next = ai.ucs4;
  return reached;
}

extern "C" uint32_t ZtCharSetFirstPage(const ZtCharSet* a, uint32_t map[8], uint32_t* next) {
  *next = 0;
  return ZtCharSetNextPage(a, map, next);
}

extern "C" uint32_t ZtCharSetCoverage(const ZtCharSet* a, uint32_t page, uint32_t* result) {
  ZtCharSetIter ai;
  ai.ucs4 = page;
  ZtCharSetIterSet(a, &ai);
  if (!ai.leaf) {
    std::memset(result, 0, sizeof(ai.leaf->map));
    return 0;
  }
  std::memcpy(result, ai.leaf->map, sizeof(ai.leaf->map));
  ZtCharSetIterNext(a, &ai);
  return ai.ucs4;
}

// ---- Members ----------------------------------------------------------

extern "C" ZtBool ZtCharSetAddChar(ZtCharSet* cs, uint32_t ucs4) {
  if (!cs || cs->constant || ucs4 >= kCharSetLimit) return ZtFalse;
  ZtCharLeaf* leaf = ZtCharSetFindLeafCreate(cs, ucs4);
  if (!leaf) return ZtFalse;
  leaf->map[(ucs4 & 0xff) >> 5] |= 1u << (ucs4 & 31);
  return ZtTrue;
}

extern "C" ZtBool ZtCharSetHasChar(const ZtCharSet* cs, uint32_t ucs4) {
  const ZtCharLeaf* leaf = ZtCharSetFindLeaf(cs, ucs4);
  return leaf && (leaf->map[(ucs4 & 0xff) >> 5] & (1u << (ucs4 & 31)));
}

// ---- Comparisons ------------------------------------------------------

// Relies on every leaf having a bit set, which all the builders keep.
extern "C" ZtBool ZtCharSetEqual(const ZtCharSet* a, const ZtCharSet* b) {
  if (a == b) return ZtTrue;
  ZtCharSetIter ai, bi;
  ZtCharSetIterStart(a, &ai);
  ZtCharSetIterStart(b, &bi);
  while (ai.leaf && bi.leaf) {
    if (ai.ucs4 != bi.ucs4 || std::memcmp(ai.leaf->map, bi.leaf->map, sizeof(ai.leaf->map)))
      return ZtFalse;
    ZtCharSetIterNext(a, &ai);
    ZtCharSetIterNext(b, &bi);
  }
  return !ai.leaf && !bi.leaf;
}

extern "C" ZtBool ZtCharSetIsSubset(const ZtCharSet* a, const ZtCharSet* b) {
  if (a == b || ztcharset_num(a) == 0) return ZtTrue;
  const int bn = ztcharset_num(b);
  int ai = 0, bi = 0;
  while (ai < a->num) {
    if (bi >= bn) return ZtFalse;  // a holds a page that b lacks
    const uint16_t an = a->numbers[ai];
    if (an == b->numbers[bi]) {
      const ZtCharLeaf* al = a->leaves[ai];
      const ZtCharLeaf* bl = b->leaves[bi];
      if (al != bl)
        for (int i = 0; i < 8; i++)
          if (al->map[i] & ~bl->map[i]) return ZtFalse;
      ai++;
      bi++;
    } else if (an < b->numbers[bi]) {
      return ZtFalse;
    } else {
      bi = static_cast<int>(std::lower_bound(b->numbers + bi + 1, b->numbers + bn, an) - b->numbers);
    }
  }
  return ZtTrue;
}

// ---- Set algebra and counting -----------------------------------------

extern "C" ZtCharSet* ZtCharSetIntersect(const ZtCharSet* a, const ZtCharSet* b) {
  return ztcharset_operate(a, b, ztcharset_and{}, false, false);
}

extern "C" ZtCharSet* ZtCharSetUnion(const ZtCharSet* a, const ZtCharSet* b) {
  return ztcharset_operate(a, b, ztcharset_or{}, true, true);
}

extern "C" ZtCharSet* ZtCharSetSubtract(const ZtCharSet* a, const ZtCharSet* b) {
  return ztcharset_operate(a, b, ztcharset_and_not{}, true, false);
}

extern "C" int ZtCharSetCount(const ZtCharSet* a) {
  int n = 0;
  for (int i = 0; i < ztcharset_num(a); i++) n += ztcharset_leaf_count(a->leaves[i]);
  return n;
}

extern "C" int ZtCharSetIntersectCount(const ZtCharSet* a, const ZtCharSet* b) {
  int n = 0;
  ZtCharSetIter ai, bi;
  ZtCharSetIterStart(a, &ai);
  ZtCharSetIterStart(b, &bi);
  while (ai.leaf && bi.leaf) {
    if (ai.ucs4 == bi.ucs4) {
      for (int i = 0; i < 8; i++) n += std::popcount(ai.leaf->map[i] & bi.leaf->map[i]);
      ZtCharSetIterNext(a, &ai);
      ZtCharSetIterNext(b, &bi);
    } else if (ai.ucs4 < bi.ucs4) {
      ai.ucs4 = bi.ucs4;
      ZtCharSetIterSet(a, &ai);
    } else {
      bi.ucs4 = ai.ucs4;
      ZtCharSetIterSet(b, &bi);
    }
  }
  return n;
}

extern "C" int ZtCharSetSubtractCount(const ZtCharSet* a, const ZtCharSet* b) {
  int n = 0;
  ZtCharSetIter ai, bi;
  ZtCharSetIterStart(a, &ai);
  ZtCharSetIterStart(b, &bi);
  while (ai.leaf) {
    if (bi.leaf && bi.ucs4 < ai.ucs4) {
      bi.ucs4 = ai.ucs4;
      ZtCharSetIterSet(b, &bi);
    }
    if (bi.leaf && bi.ucs4 == ai.ucs4) {
      for (int i = 0; i < 8; i++) n += std::popcount(ai.leaf->map[i] & ~bi.leaf->map[i]);
    } else {
      n += ztcharset_leaf_count(ai.leaf);
    }
    ZtCharSetIterNext(a, &ai);
  }
  return n;
}
