// Internal side of font listing: the duplicate-folding hash table, its
// hashes and the equality and selection rules behind ZtFontSetList.  Not
// exported: hidden in the shared object; visible to the tests.
#ifndef ZENOLIB_ZTLIST_HH
#define ZENOLIB_ZTLIST_HH

#include <zenolib/zenolib.h>

#include <cstdint>

namespace zt {

// Buckets of a listing table: a prime, so that XOR-combined hashes spread.
inline constexpr int kListBuckets = 4099;

}  // namespace zt

// One distinct projection met during a listing, charged to "listbuck".
struct ZtListBucket {
  ZtListBucket* next;  // the rest of the bucket's chain, in insertion order
  uint32_t hash;       // ZtListPatternHash of the font it stands for
  ZtPattern* pattern;  // the projection, owned by the entry until it moves out
};

// The table of one listing call; empty again when the call returns.
struct ZtListHashTable {
  ZtListBucket* buckets[zt::kListBuckets];
  int entries;
};

extern "C" {

// Whether some pair of a request value p and a font value f has
// ZtConfigCompareValue(f, ZtOpContains, p).
ZtBool ZtListValueListMatchAny(const ZtValueList* patOrig, const ZtValueList* fntOrig);
// Equal as sets under ZtOpEqual: every value of each list equals a value of
// the other (so an empty list equals only an empty one).
ZtBool ZtListValueListEqual(const ZtValueList* a, const ZtValueList* b);
// For every name of os: absent from both, or present in both with value
// lists equal as sets.
ZtBool ZtListPatternEqual(const ZtPattern* a, const ZtPattern* b, const ZtObjectSet* os);
// Whether font has every element of pattern with a value that matches
// (ZtListValueListMatchAny); an empty pattern matches every font.
ZtBool ZtListPatternMatchAny(const ZtPattern* pattern, const ZtPattern* font);

// The 32-bit hashes that stand for those equalities: equal projections hash
// alike.  Strings ignore ASCII case; doubles hash by their integer part.
uint32_t ZtListStringHash(const char* s);
uint32_t ZtListMatrixHash(const ZtMatrix* m);
uint32_t ZtListValueHash(ZtValue v);
uint32_t ZtListValueListHash(const ZtValueList* list);
// XOR of the value-list hashes of the names of os that font has.
uint32_t ZtListPatternHash(const ZtPattern* font, const ZtObjectSet* os);

// Empties a table without freeing anything (the starting state).
void ZtListHashTableInit(ZtListHashTable* table);
// Destroys every entry with its pattern and leaves the table empty.
void ZtListHashTableCleanup(ZtListHashTable* table);
// Adds the projection of font onto os unless an equal one is there (true
// either way); the new pattern names its elements with os's own pointers.
// False, with the table unchanged, when memory runs out.
ZtBool ZtListAppend(ZtListHashTable* table, const ZtPattern* font, const ZtObjectSet* os);

}  // extern "C"

#endif  // ZENOLIB_ZTLIST_HH
