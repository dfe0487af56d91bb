// Font listing: the distinct fonts that match a partial pattern, each
// reduced to the elements an object set names.
//
// Applications list the installed families, the styles of a family or the
// font files with it.  Every font that matches the request is projected
// onto the object set, and projections that are equal (as sets of values,
// strings ignoring ASCII case) are folded into one through a hash table of
// 4099 buckets that lives for one call.  Equality is only tried between
// entries of the same full hash, so folding costs one lookup per font.
//
// The result holds the projections in hash order, bucket by bucket, each
// chain in the order its fonts were met; its patterns name their elements
// with the object set's own pointers, so the caller keeps those names alive
// as long as the result.  The input sets and fonts are only read.
//
// Accounting: table entries are charged to "listbuck".
#include "ztint.hh"


namespace zt {
namespace {

// The integer part of d as the 32-bit word it stands for (a negative part
// wraps); values with no integer part in range, and NaN, hash as 0 instead
// of reaching an undefined conversion.
uint32_t ztlist_truncate(double d) {
  if (!(d > -9.0e18 && d < 9.0e18)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(d));
}

// Whether value v equals (ZtOpEqual) some value of list.
bool ztlist_has_equal(ZtValue v, const ZtValueList* list) {
  for (; list; list = list->next)
    if (ZtConfigCompareValue(v, ZtOpEqual, list->value)) return true;
  return false;
}

// Every value of a equals some value of b.
bool ztlist_covered(const ZtValueList* a, const ZtValueList* b) {
  for (; a; a = a->next)
    if (!ztlist_has_equal(a->value, b)) return false;
  return true;
}

// Destroys an entry with its pattern.
void ztlist_free_entry(ZtListBucket* e) {
  ZtPatternDestroy(e->pattern);
  ZtMemFree(ZT_MEM_LISTBUCK, sizeof(ZtListBucket));
  Free(e);
}

// A new pattern of the elements of font that os names, in set order, each
// with all of its values in order; null when memory runs out.
ZtPattern* ztlist_project(const ZtPattern* font, const ZtObjectSet* os) {
  ZtPattern* p = ZtPatternCreate();
  if (!p) return nullptr;
  for (int i = 0; i < os->nobject; i++) {
    const ZtPatternElt* e = ZtPatternFindElt(font, os->objects[i]);
    if (!e) continue;
    for (const ZtValueList* v = e->values; v; v = v->next)
      if (!ZtPatternAdd(p, os->objects[i], v->value, ZtTrue)) {
        ZtPatternDestroy(p);
        return nullptr;
      }
  }
  return p;
}

// Moves every projection into a new font set, bucket 0 first, freeing the
// entries as their patterns leave; null when memory runs out, with the
// table still holding whatever did not move.
ZtFontSet* ztlist_collect(ZtListHashTable* table) {
  ZtFontSet* fs = ZtFontSetCreate();
  if (!fs) return nullptr;
  for (ZtListBucket*& head : table->buckets) {
    while (ZtListBucket* e = head) {
      if (!ZtFontSetAdd(fs, e->pattern)) {
        ZtFontSetDestroy(fs);
        return nullptr;
      }
      head = e->next;
      e->pattern = nullptr;
      ztlist_free_entry(e);
      table->entries--;
    }
  }
  return fs;
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Selection and equality -------------------------------------------

extern "C" ZtBool ZtListValueListMatchAny(const ZtValueList* patOrig, const ZtValueList* fntOrig) {
  for (const ZtValueList* p = patOrig; p; p = p->next)
    for (const ZtValueList* f = fntOrig; f; f = f->next)
      if (ZtConfigCompareValue(f->value, ZtOpContains, p->value)) return ZtTrue;
  return ZtFalse;
}

extern "C" ZtBool ZtListValueListEqual(const ZtValueList* a, const ZtValueList* b) {
  return ztlist_covered(a, b) && ztlist_covered(b, a);
}

extern "C" ZtBool ZtListPatternEqual(const ZtPattern* a, const ZtPattern* b, const ZtObjectSet* os) {
  for (int i = 0; i < os->nobject; i++) {
    const ZtPatternElt* ea = ZtPatternFindElt(a, os->objects[i]);
    const ZtPatternElt* eb = ZtPatternFindElt(b, os->objects[i]);
    if (!ea && !eb) continue;
    if (!ea || !eb || !ZtListValueListEqual(ea->values, eb->values)) return ZtFalse;
  }
  return ZtTrue;
}

extern "C" ZtBool ZtListPatternMatchAny(const ZtPattern* pattern, const ZtPattern* font) {
  for (int i = 0; i < pattern->count; i++) {
    const ZtPatternElt* f = ZtPatternFindElt(font, pattern->elements[i].object);
    if (!f || !ZtListValueListMatchAny(pattern->elements[i].values, f->values)) return ZtFalse;
  }
  return ZtTrue;
}

// ---- Hashes -----------------------------------------------------------

extern "C" uint32_t ZtListStringHash(const char* s) {
  uint32_t h = 0;
  if (s)
    for (auto* c = reinterpret_cast<const unsigned char*>(s); *c; c++) {
      const uint32_t folded = *c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c;
      h = (h << 3) ^ (h >> 3) ^ folded;
    }
  return h;
}

extern "C" uint32_t ZtListMatrixHash(const ZtMatrix* m) {
  if (!m) return 0;
  return ztlist_truncate(m->xx * 100) ^ ztlist_truncate(m->xy * 100) ^ ztlist_truncate(m->yx * 100) ^
         ztlist_truncate(m->yy * 100);
}

extern "C" uint32_t ZtListValueHash(ZtValue v) {
  switch (v.type) {
    case ZtTypeInteger: return static_cast<uint32_t>(v.u.intValue);
    case ZtTypeBool: return static_cast<uint32_t>(v.u.boolValue);
    case ZtTypeFTFace: return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.u.face));
    case ZtTypeDouble: return ztlist_truncate(v.u.doubleValue);
    case ZtTypeString: return ZtListStringHash(v.u.string);
    case ZtTypeMatrix: return ZtListMatrixHash(v.u.matrix);
    case ZtTypeCharSet: return v.u.charset ? static_cast<uint32_t>(ZtCharSetCount(v.u.charset)) : 0;
    default: return 0;
  }
}

extern "C" uint32_t ZtListValueListHash(const ZtValueList* list) {
  uint32_t h = 0;
  for (; list; list = list->next) h ^= ZtListValueHash(list->value);
  return h;
}

extern "C" uint32_t ZtListPatternHash(const ZtPattern* font, const ZtObjectSet* os) {
  uint32_t h = 0;
  for (int i = 0; i < os->nobject; i++)
    if (const ZtPatternElt* e = ZtPatternFindElt(font, os->objects[i])) h ^= ZtListValueListHash(e->values);
  return h;
}

// ---- The table --------------------------------------------------------

extern "C" void ZtListHashTableInit(ZtListHashTable* table) {
  for (ZtListBucket*& head : table->buckets) head = nullptr;
  table->entries = 0;
}

extern "C" void ZtListHashTableCleanup(ZtListHashTable* table) {
  for (ZtListBucket*& head : table->buckets) {
    while (ZtListBucket* e = head) {
      head = e->next;
      ztlist_free_entry(e);
    }
  }
  table->entries = 0;
}

extern "C" ZtBool ZtListAppend(ZtListHashTable* table, const ZtPattern* font, const ZtObjectSet* os) {
  const uint32_t hash = ZtListPatternHash(font, os);
  ZtListBucket** tail = &table->buckets[hash % kListBuckets];
  for (; *tail; tail = &(*tail)->next)
    if ((*tail)->hash == hash && ZtListPatternEqual((*tail)->pattern, font, os)) return ZtTrue;
  auto* e = static_cast<ZtListBucket*>(Malloc(sizeof(ZtListBucket)));
  if (!e) return ZtFalse;
  ZtMemAlloc(ZT_MEM_LISTBUCK, sizeof(ZtListBucket));
  e->next = nullptr;
  e->hash = hash;
  if (!(e->pattern = ztlist_project(font, os))) {
    ztlist_free_entry(e);
    return ZtFalse;
  }
  *tail = e;
  table->entries++;
  return ZtTrue;
}

// ---- Listing ----------------------------------------------------------

// The table is on the stack: it lives for this call only and is empty again
// whichever way the call ends.
extern "C" ZtFontSet* ZtFontSetList(ZtConfig* config, ZtFontSet** sets, int nsets, const ZtPattern* pattern,
                                    const ZtObjectSet* os) {
  if (!pattern || !os || (nsets > 0 && !sets)) return nullptr;
  if (!config && (!ZtInitBringUptoDate() || !ZtConfigGetCurrent())) return nullptr;
  ZtListHashTable table;
  ZtListHashTableInit(&table);
  for (int s = 0; s < nsets; s++) {
    const ZtFontSet* fs = sets[s];
    if (!fs) continue;
    for (int f = 0; f < fs->nfont; f++)
      if (ZtListPatternMatchAny(pattern, fs->fonts[f]) && !ZtListAppend(&table, fs->fonts[f], os)) {
        ZtListHashTableCleanup(&table);
        return nullptr;
      }
  }
  ZtFontSet* result = ztlist_collect(&table);
  ZtListHashTableCleanup(&table);
  return result;
}

// A null configuration is brought up to date before its font sets are
// fetched: a reload replaces them, and sets taken before it would be gone.
extern "C" ZtFontSet* ZtFontList(ZtConfig* config, const ZtPattern* pattern, const ZtObjectSet* os) {
  if (!config) {
    if (!ZtInitBringUptoDate() || !(config = ZtConfigGetCurrent())) return nullptr;
  }
  ZtFontSet* sets[] = {ZtConfigGetFonts(config, ZtSetSystem), ZtConfigGetFonts(config, ZtSetApplication)};
  return ZtFontSetList(config, sets, 2, pattern, os);
}
