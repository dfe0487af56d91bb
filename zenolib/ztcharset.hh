// Internal charset functions: page primitives, page iteration and the
// subset test, shared with the charset text form, font coverage, sorting
// and rule evaluation.  Not exported: hidden in the shared object.
#ifndef ZENOLIB_ZTCHARSET_HH
#define ZENOLIB_ZTCHARSET_HH

#include <zenolib/zenolib.h>

// An iterator over the pages of a charset.
struct ZtCharSetIter {
  ZtCharLeaf* leaf;  // current page, null when finished
  uint32_t ucs4;     // first code point of the page, 0xFFFFFFFF when finished
  int pos;           // index of the page in numbers
};

extern "C" {

// Page primitives.  FindLeafPos: the index of the page of ucs4, or the
// bitwise complement of the index where it would be inserted.
int ZtCharSetFindLeafPos(const ZtCharSet* cs, uint32_t ucs4);
// The set owns the result: the page of ucs4, or null.
ZtCharLeaf* ZtCharSetFindLeaf(const ZtCharSet* cs, uint32_t ucs4);
// Inserts leaf (taken over on success) as the page of ucs4 at index pos;
// false, with the set unchanged, when the page number does not fit in 16
// bits or memory runs out.
ZtBool ZtCharSetPutLeaf(ZtCharSet* cs, uint32_t ucs4, ZtCharLeaf* leaf, int pos);
// The set owns the result: the page of ucs4, inserted zeroed if absent;
// null when memory runs out.
ZtCharLeaf* ZtCharSetFindLeafCreate(ZtCharSet* cs, uint32_t ucs4);
// Makes leaf the page of ucs4; an existing page's leaf is replaced without
// being released (the caller keeps leaves in a sharing table).
ZtBool ZtCharSetInsertLeaf(ZtCharSet* cs, uint32_t ucs4, ZtCharLeaf* leaf);
// Finds or creates the page of ucs4 and copies the 8 words of leaf into it.
ZtBool ZtCharSetAddLeaf(ZtCharSet* cs, uint32_t ucs4, const ZtCharLeaf* leaf);
// Frees the record and its page arrays but not the leaves, which belong to
// someone else (the text reader's working set borrows shared leaves).
void ZtCharSetFreeShell(ZtCharSet* cs);

// Iteration.  IterStart positions at the first page; IterSet at the page
// holding iter->ucs4 or the next one above it (then iter->ucs4 becomes its
// first code point) or at the end; IterNext at the following page.
void ZtCharSetIterStart(const ZtCharSet* cs, ZtCharSetIter* iter);
void ZtCharSetIterSet(const ZtCharSet* cs, ZtCharSetIter* iter);
void ZtCharSetIterNext(const ZtCharSet* cs, ZtCharSetIter* iter);

// ---- Text form (ztcharset_text.cc) ------------------------------------

// Appends one value: a space for 0, otherwise five base-85 symbols, most
// significant first; false when the buffer cannot grow.
ZtBool ZtCharSetUnparseValue(ZtStrBuf* buf, uint32_t v);
// Reads one value into *v; the text behind it, or null when the text holds
// neither a space nor five symbols there.
const char* ZtCharSetParseValue(const char* text, uint32_t* v);
// The hash of a page bitmap that picks its bucket in the leaf table.
uint32_t ZtCharLeafHash(const ZtCharLeaf* leaf);
// The leaf table owns the result: the shared leaf with these eight words,
// added when new; null when memory runs out.
ZtCharLeaf* ZtNameParseBuildLeaf(const ZtCharLeaf* leaf);
// The hash of a set of shared leaves that picks its bucket in the set table.
uint32_t ZtCharSetHash(const ZtCharSet* cs);
// The set table owns the result: the constant set with the pages (shared
// leaves) of cs, added when new; null when memory runs out.
ZtCharSet* ZtNameParseBuildSet(const ZtCharSet* cs);

}  // extern "C"

#endif  // ZENOLIB_ZTCHARSET_HH
