// Values, value lists and patterns.
//
// Every description of a font, whether a request, a font found on disk, a
// rule's target or a match result, is a pattern: named elements sorted by
// name, each holding a list of typed values, most preferred first.  Element
// names are kept by pointer (they are the library's constant object names
// or names owned by longer-lived records), values own their payloads: a
// private string or matrix, one charset reference; faces are borrowed.
//
// Every constructor and adder leaves its target as it was when memory runs
// out: the node and payload copy for a value are made before anything is
// linked, and ZtPatternVaBuild prepares all its values and the room for
// their elements before it touches the pattern.
//
// Accounting: the record is charged to "pattern", the element array at its
// full capacity to "patelt", each list node to "vallist".
#include "ztint.hh"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cmath>
#include <cstring>

namespace zt {
namespace {

constexpr int kPatternGrowth = 16;  // element slots added at a time

uint32_t ztpat_rotl1(uint32_t h) { return (h << 1) | (h >> 31); }

// The index of object among the elements in use, or the bitwise complement
// of the index where it belongs.
int ztpat_position(const ZtPattern* p, const char* object) {
  return SortedNameSearch(p->count, [p](int i) { return p->elements[i].object; }, object);
}

// Grows the element array, by whole steps of 16 slots, to hold at least
// need slots; the new slots are cleared.  False, pattern unchanged, when
// memory runs out.
bool ztpat_reserve(ZtPattern* p, int need) {
  if (need <= p->capacity) return true;
  int size = p->capacity;
  while (size < need) size += kPatternGrowth;
  auto* e = static_cast<ZtPatternElt*>(
      Realloc(p->elements, static_cast<std::size_t>(size) * sizeof(ZtPatternElt)));
  if (!e) return false;
  MemMove(ZT_MEM_PATELT, MemSize(static_cast<std::size_t>(p->capacity) * sizeof(ZtPatternElt)),
          MemSize(static_cast<std::size_t>(size) * sizeof(ZtPatternElt)));
  for (int i = p->capacity; i < size; i++) e[i] = ZtPatternElt{nullptr, nullptr};
  p->elements = e;
  p->capacity = size;
  return true;
}

// A list node holding a saved copy of value; null when the value is void
// or memory runs out.
ZtValueList* ztpat_node(ZtValue value) {
  if (value.type == ZtTypeVoid) return nullptr;
  auto* node = static_cast<ZtValueList*>(Malloc(sizeof(ZtValueList)));
  if (!node) return nullptr;
  ZtMemAlloc(ZT_MEM_VALLIST, sizeof(ZtValueList));
  node->next = nullptr;
  node->value = ZtValueSave(value);
  if (node->value.type == ZtTypeVoid) {
    ZtMemFree(ZT_MEM_VALLIST, sizeof(ZtValueList));
    Free(node);
    return nullptr;
  }
  return node;
}

void ztpat_link(ZtPatternElt* e, ZtValueList* node, bool append) {
  if (!append) {
    node->next = e->values;
    e->values = node;
    return;
  }
  ZtValueList** tail = &e->values;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

// Truncation toward zero that stays defined for values beyond int.
int ztpat_to_int(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT_MAX;
  if (d <= -2147483648.0) return INT_MIN;
  return static_cast<int>(d);
}

// Reads the value of one (object, type, value) triple; false for a void or
// unknown type, whose value cannot be read.
bool ztpat_va_value(va_list* ap, int type, ZtValue* v) {
  v->type = static_cast<ZtType>(type);
  switch (type) {
    case ZtTypeInteger: v->u.intValue = va_arg(*ap, int); return true;
    case ZtTypeDouble: v->u.doubleValue = va_arg(*ap, double); return true;
    case ZtTypeString: v->u.string = va_arg(*ap, const char*); return true;
    case ZtTypeBool: v->u.boolValue = va_arg(*ap, int); return true;
    case ZtTypeMatrix: v->u.matrix = va_arg(*ap, const ZtMatrix*); return true;
    case ZtTypeCharSet: v->u.charset = va_arg(*ap, ZtCharSet*); return true;
    case ZtTypeFTFace: v->u.face = va_arg(*ap, FT_Face); return true;
    default: return false;
  }
}

// The value at position id of object's list, or why there is none.
ZtResult ztpat_get(const ZtPattern* p, const char* object, int id, const ZtValue** out) {
  const ZtPatternElt* e = ZtPatternFindElt(p, object);
  if (!e) return ZtResultNoMatch;
  for (const ZtValueList* l = e->values; l; l = l->next, id--) {
    if (id == 0) {
      *out = &l->value;
      return ZtResultMatch;
    }
  }
  return ZtResultNoId;
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Values -----------------------------------------------------------

extern "C" ZtValue ZtValueSave(ZtValue v) {
  switch (v.type) {
    case ZtTypeString:
      if (!(v.u.string = ZtStrCopy(v.u.string))) v.type = ZtTypeVoid;
      break;
    case ZtTypeMatrix:
      if (!(v.u.matrix = ZtMatrixCopy(v.u.matrix))) v.type = ZtTypeVoid;
      break;
    case ZtTypeCharSet:
      v.u.charset = ZtCharSetCopy(v.u.charset);  // a null charset stays null
      break;
    case ZtTypeVoid:
    case ZtTypeInteger:
    case ZtTypeDouble:
    case ZtTypeBool:
    case ZtTypeFTFace:
      break;
    default:
      v.type = ZtTypeVoid;  // nothing known to copy or release
      break;
  }
  return v;
}

extern "C" void ZtValueDestroy(ZtValue v) {
  switch (v.type) {
    case ZtTypeString: ZtStrFree(const_cast<char*>(v.u.string)); break;
    case ZtTypeMatrix: ZtMatrixFree(const_cast<ZtMatrix*>(v.u.matrix)); break;
    case ZtTypeCharSet: ZtCharSetDestroy(v.u.charset); break;
    default: break;
  }
}

extern "C" void ZtValueListDestroy(ZtValueList* list) {
  while (list) {
    ZtValueList* next = list->next;
    ZtValueDestroy(list->value);
    ZtMemFree(ZT_MEM_VALLIST, sizeof(ZtValueList));
    Free(list);
    list = next;
  }
}

extern "C" ZtBool ZtValueEqual(ZtValue a, ZtValue b) {
  if (a.type != b.type) {
    if (a.type == ZtTypeInteger) {
      a.type = ZtTypeDouble;
      a.u.doubleValue = a.u.intValue;
    }
    if (b.type == ZtTypeInteger) {
      b.type = ZtTypeDouble;
      b.u.doubleValue = b.u.intValue;
    }
    if (a.type != b.type) return ZtFalse;
  }
  switch (a.type) {
    case ZtTypeVoid: return ZtTrue;
    case ZtTypeInteger: return a.u.intValue == b.u.intValue;
    case ZtTypeDouble: return a.u.doubleValue == b.u.doubleValue;
    case ZtTypeString:
      if (!a.u.string || !b.u.string) return a.u.string == b.u.string;
      return ZtStrCmpIgnoreCase(a.u.string, b.u.string) == 0;
    case ZtTypeBool: return a.u.boolValue == b.u.boolValue;
    case ZtTypeMatrix: return ZtMatrixEqual(a.u.matrix, b.u.matrix);
    case ZtTypeCharSet: return ZtCharSetEqual(a.u.charset, b.u.charset);
    case ZtTypeFTFace: return a.u.face == b.u.face;
    default: return ZtFalse;
  }
}

extern "C" ZtBool ZtValueListEqual(const ZtValueList* la, const ZtValueList* lb) {
  for (; la && lb; la = la->next, lb = lb->next)
    if (!ZtValueEqual(la->value, lb->value)) return ZtFalse;
  return !la && !lb;
}

// ---- Hashes -----------------------------------------------------------

extern "C" uint32_t ZtStringHash(const char* s) {
  uint32_t h = 0;
  if (s)
    for (auto* c = reinterpret_cast<const unsigned char*>(s); *c; c++) h = ztpat_rotl1(h) ^ *c;
  return h;
}

// The magnitude, clamped to 32 bits; a NaN, which has none, hashes to 0.
extern "C" uint32_t ZtDoubleHash(double d) {
  if (std::isnan(d)) return 0;
  d = std::fabs(d);
  if (d > 4294967295.0) d = 4294967295.0;
  return static_cast<uint32_t>(d);
}

extern "C" uint32_t ZtValueHash(ZtValue v) {
  switch (v.type) {
    case ZtTypeInteger: return static_cast<uint32_t>(v.u.intValue);
    case ZtTypeBool: return static_cast<uint32_t>(v.u.boolValue);
    case ZtTypeDouble: return ZtDoubleHash(v.u.doubleValue);
    case ZtTypeString: return ZtStringHash(v.u.string);
    case ZtTypeMatrix:
      if (!v.u.matrix) return 0;
      return ZtDoubleHash(v.u.matrix->xx) ^ ZtDoubleHash(v.u.matrix->xy) ^
             ZtDoubleHash(v.u.matrix->yx) ^ ZtDoubleHash(v.u.matrix->yy);
    case ZtTypeCharSet: return v.u.charset ? static_cast<uint32_t>(v.u.charset->num) : 0;
    case ZtTypeFTFace:
      if (!v.u.face) return 0;
      return ZtStringHash(v.u.face->family_name) ^ ZtStringHash(v.u.face->style_name);
    default: return 0;
  }
}

extern "C" uint32_t ZtValueListHash(const ZtValueList* list) {
  uint32_t h = 0;
  for (; list; list = list->next) h = ztpat_rotl1(h) ^ ZtValueHash(list->value);
  return h;
}

extern "C" uint32_t ZtPatternHash(const ZtPattern* p) {
  uint32_t h = 0;
  for (int i = 0; i < p->count; i++)
    h = ztpat_rotl1(h) ^ ZtStringHash(p->elements[i].object) ^ ZtValueListHash(p->elements[i].values);
  return h;
}

// ---- Patterns ---------------------------------------------------------

extern "C" ZtPattern* ZtPatternCreate(void) {
  auto* p = static_cast<ZtPattern*>(Malloc(sizeof(ZtPattern)));
  if (!p) return nullptr;
  ZtMemAlloc(ZT_MEM_PATTERN, sizeof(ZtPattern));
  p->count = 0;
  p->capacity = 0;
  p->elements = nullptr;
  p->ref = 1;
  return p;
}

extern "C" void ZtPatternReference(ZtPattern* p) {
  if (p) p->ref++;
}

extern "C" void ZtPatternDestroy(ZtPattern* p) {
  if (!p || --p->ref > 0) return;
  for (int i = 0; i < p->count; i++) ZtValueListDestroy(p->elements[i].values);
  if (p->capacity) ZtMemFree(ZT_MEM_PATELT, MemSize(static_cast<std::size_t>(p->capacity) * sizeof(ZtPatternElt)));
  Free(p->elements);
  ZtMemFree(ZT_MEM_PATTERN, sizeof(ZtPattern));
  Free(p);
}

extern "C" ZtPatternElt* ZtPatternFindElt(const ZtPattern* p, const char* object) {
  int i = ztpat_position(p, object);
  return i >= 0 ? &p->elements[i] : nullptr;
}

// Growth is by 16 slots whenever count + 1 reaches capacity, so an
// insertion always leaves a free slot behind the last element.
extern "C" ZtPatternElt* ZtPatternInsertElt(ZtPattern* p, const char* object) {
  int i = ztpat_position(p, object);
  if (i >= 0) return &p->elements[i];
  i = ~i;
  if (p->count + 1 >= p->capacity && !ztpat_reserve(p, p->count + 2)) return nullptr;
  ZtPatternElt* e = p->elements;
  std::memmove(e + i + 1, e + i, static_cast<std::size_t>(p->count - i) * sizeof(ZtPatternElt));
  p->count++;
  e[i] = ZtPatternElt{object, nullptr};
  return &e[i];
}

extern "C" ZtBool ZtPatternAdd(ZtPattern* p, const char* object, ZtValue value, ZtBool append) {
  ZtValueList* node = ztpat_node(value);
  if (!node) return ZtFalse;
  ZtPatternElt* e = ZtPatternInsertElt(p, object);
  if (!e) {
    ZtValueListDestroy(node);
    return ZtFalse;
  }
  ztpat_link(e, node, append);
  return ZtTrue;
}

extern "C" ZtBool ZtPatternAddInteger(ZtPattern* p, const char* object, int i) {
  ZtValue v{ZtTypeInteger, {}};
  v.u.intValue = i;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

extern "C" ZtBool ZtPatternAddDouble(ZtPattern* p, const char* object, double d) {
  ZtValue v{ZtTypeDouble, {}};
  v.u.doubleValue = d;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

extern "C" ZtBool ZtPatternAddString(ZtPattern* p, const char* object, const char* s) {
  ZtValue v{ZtTypeString, {}};
  v.u.string = s;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

extern "C" ZtBool ZtPatternAddMatrix(ZtPattern* p, const char* object, const ZtMatrix* m) {
  ZtValue v{ZtTypeMatrix, {}};
  v.u.matrix = m;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

extern "C" ZtBool ZtPatternAddBool(ZtPattern* p, const char* object, ZtBool b) {
  ZtValue v{ZtTypeBool, {}};
  v.u.boolValue = b;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

extern "C" ZtBool ZtPatternAddCharSet(ZtPattern* p, const char* object, ZtCharSet* cs) {
  ZtValue v{ZtTypeCharSet, {}};
  v.u.charset = cs;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

extern "C" ZtBool ZtPatternAddFTFace(ZtPattern* p, const char* object, FT_Face f) {
  ZtValue v{ZtTypeFTFace, {}};
  v.u.face = f;
  return ZtPatternAdd(p, object, v, ZtTrue);
}

// The array is never shrunk: patterns are rebuilt rather than trimmed.
extern "C" ZtBool ZtPatternDel(ZtPattern* p, const char* object) {
  int i = ztpat_position(p, object);
  if (i < 0) return ZtFalse;
  ZtPatternElt* e = p->elements;
  ZtValueListDestroy(e[i].values);
  std::memmove(e + i, e + i + 1, static_cast<std::size_t>(p->count - i - 1) * sizeof(ZtPatternElt));
  p->count--;
  e[p->count] = ZtPatternElt{nullptr, nullptr};
  return ZtTrue;
}

// ---- Getters ----------------------------------------------------------

extern "C" ZtResult ZtPatternGet(const ZtPattern* p, const char* object, int id, ZtValue* out) {
  const ZtValue* v;
  ZtResult r = ztpat_get(p, object, id, &v);
  if (r == ZtResultMatch) *out = *v;
  return r;
}

extern "C" ZtResult ZtPatternGetInteger(const ZtPattern* p, const char* object, int id, int* out) {
  const ZtValue* v;
  ZtResult r = ztpat_get(p, object, id, &v);
  if (r != ZtResultMatch) return r;
  if (v->type == ZtTypeInteger)
    *out = v->u.intValue;
  else if (v->type == ZtTypeDouble)
    *out = ztpat_to_int(v->u.doubleValue);
  else
    return ZtResultTypeMismatch;
  return ZtResultMatch;
}

extern "C" ZtResult ZtPatternGetDouble(const ZtPattern* p, const char* object, int id, double* out) {
  const ZtValue* v;
  ZtResult r = ztpat_get(p, object, id, &v);
  if (r != ZtResultMatch) return r;
  if (v->type == ZtTypeDouble)
    *out = v->u.doubleValue;
  else if (v->type == ZtTypeInteger)
    *out = v->u.intValue;
  else
    return ZtResultTypeMismatch;
  return ZtResultMatch;
}

// The getters that demand one exact type.
#define ZTPAT_EXACT_GETTER(name, ctype, code, member)                                 \
  extern "C" ZtResult name(const ZtPattern* p, const char* object, int id, ctype* out) { \
    const ZtValue* v;                                                                \
    ZtResult r = ztpat_get(p, object, id, &v);                                       \
    if (r != ZtResultMatch) return r;                                                \
    if (v->type != code) return ZtResultTypeMismatch;                                \
    *out = v->u.member;                                                              \
    return ZtResultMatch;                                                            \
  }
ZTPAT_EXACT_GETTER(ZtPatternGetString, const char*, ZtTypeString, string)
ZTPAT_EXACT_GETTER(ZtPatternGetMatrix, const ZtMatrix*, ZtTypeMatrix, matrix)
ZTPAT_EXACT_GETTER(ZtPatternGetBool, ZtBool, ZtTypeBool, boolValue)
ZTPAT_EXACT_GETTER(ZtPatternGetCharSet, ZtCharSet*, ZtTypeCharSet, charset)
ZTPAT_EXACT_GETTER(ZtPatternGetFTFace, FT_Face, ZtTypeFTFace, face)
#undef ZTPAT_EXACT_GETTER

// ---- Copies and comparisons -------------------------------------------

extern "C" ZtPattern* ZtPatternDuplicate(const ZtPattern* p) {
  ZtPattern* copy = ZtPatternCreate();
  if (!copy) return nullptr;
  for (int i = 0; i < p->count; i++) {
    if (!p->elements[i].values) continue;  // an empty element is not copied
    ZtPatternElt* e = ZtPatternInsertElt(copy, p->elements[i].object);
    if (!e) {
      ZtPatternDestroy(copy);
      return nullptr;
    }
    // Built through a tail: a long list is copied in one pass.
    ZtValueList** tail = &e->values;
    for (const ZtValueList* l = p->elements[i].values; l; l = l->next) {
      if (!(*tail = ztpat_node(l->value))) {
        ZtPatternDestroy(copy);
        return nullptr;
      }
      tail = &(*tail)->next;
    }
  }
  return copy;
}

// ---- Appending in constant time -----------------------------------------

// The tails are scratch for one build and stay out of the accounting.
PatternAppender::~PatternAppender() { Free(tails_); }

bool PatternAppender::Add(const char* object, ZtValue value) {
  Tail* t = nullptr;
  if (recent_ < count_ && std::strcmp(tails_[recent_].object, object) == 0) {
    t = &tails_[recent_];
  } else {
    for (int i = 0; i < count_ && !t; i++)
      if (std::strcmp(tails_[i].object, object) == 0) t = &tails_[recent_ = i];
  }
  // A new list's slot is made first, so that no failure comes after the
  // pattern changed.
  if (!t && count_ == capacity_) {
    const int grown = capacity_ ? capacity_ * 2 : 8;
    auto* tails = static_cast<Tail*>(Realloc(tails_, static_cast<std::size_t>(grown) * sizeof(Tail)));
    if (!tails) return false;
    tails_ = tails;
    capacity_ = grown;
  }
  ZtValueList* node = ztpat_node(value);
  if (!node) return false;
  if (t) {
    t->last->next = node;
    t->last = node;
    return true;
  }
  ZtPatternElt* e = ZtPatternInsertElt(p_, object);
  if (!e) {
    ZtValueListDestroy(node);
    return false;
  }
  ztpat_link(e, node, true);  // once per list: the values it already had
  recent_ = count_;
  tails_[count_++] = Tail{e->object, node};
  return true;
}

extern "C" ZtBool ZtPatternEqual(const ZtPattern* pa, const ZtPattern* pb) {
  if (pa->count != pb->count) return ZtFalse;
  for (int i = 0; i < pa->count; i++) {
    if (std::strcmp(pa->elements[i].object, pb->elements[i].object)) return ZtFalse;
    if (!ZtValueListEqual(pa->elements[i].values, pb->elements[i].values)) return ZtFalse;
  }
  return ZtTrue;
}

extern "C" ZtBool ZtPatternEqualSubset(const ZtPattern* pa, const ZtPattern* pb, const ZtObjectSet* os) {
  for (int i = 0; i < os->nobject; i++) {
    const ZtPatternElt* ea = ZtPatternFindElt(pa, os->objects[i]);
    const ZtPatternElt* eb = ZtPatternFindElt(pb, os->objects[i]);
    if (!ea && !eb) continue;
    if (!ea || !eb || !ZtValueListEqual(ea->values, eb->values)) return ZtFalse;
  }
  return ZtTrue;
}

// ---- Building from argument lists -------------------------------------

// How many distinct elements the k triples of va name that the pattern
// lacks: the elements the build will insert.
int ztpat_va_new_elements(const ZtPattern* p, va_list va, int k) {
  int n = 0;
  va_list ap;
  va_copy(ap, va);
  for (int i = 0; i < k; i++) {
    const char* object = va_arg(ap, const char*);
    ZtValue v;
    ztpat_va_value(&ap, va_arg(ap, int), &v);
    if (ztpat_position(p, object) >= 0) continue;
    bool seen = false;
    va_list bp;
    va_copy(bp, va);
    for (int j = 0; j < i && !seen; j++) {
      const char* earlier = va_arg(bp, const char*);
      ZtValue w;
      ztpat_va_value(&bp, va_arg(bp, int), &w);
      seen = std::strcmp(earlier, object) == 0;
    }
    va_end(bp);
    if (!seen) n++;
  }
  va_end(ap);
  return n;
}

// All or nothing: the first walk over the triples saves every value into a
// chain of nodes and reserves room for the elements that are new, exactly as
// far as adding them one by one would grow the array; only then does the
// second walk link them in, which can no longer fail.  A void
// or unknown type, like exhausted memory, leaves a pattern passed in as it
// was and releases one made here.
extern "C" ZtPattern* ZtPatternVaBuild(ZtPattern* p, va_list va) {
  ZtPattern* made = nullptr;
  if (!p && !(p = made = ZtPatternCreate())) return nullptr;

  ZtValueList* chain = nullptr;
  ZtValueList** tail = &chain;
  int k = 0;
  bool ok = true;
  va_list ap;
  va_copy(ap, va);
  while (const char* object = va_arg(ap, const char*)) {
    (void)object;
    ZtValue v;
    if (!ztpat_va_value(&ap, va_arg(ap, int), &v) || !(*tail = ztpat_node(v))) {
      ok = false;
      break;
    }
    tail = &(*tail)->next;
    k++;
  }
  va_end(ap);
  if (ok && k) {
    // Inserting keeps one slot free behind the last element.
    const int added = ztpat_va_new_elements(p, va, k);
    if (added) ok = ztpat_reserve(p, p->count + added + 1);
  }
  if (!ok) {
    ZtValueListDestroy(chain);
    ZtPatternDestroy(made);
    return nullptr;
  }

  va_copy(ap, va);
  for (int i = 0; i < k; i++) {
    const char* object = va_arg(ap, const char*);
    ZtValue v;
    ztpat_va_value(&ap, va_arg(ap, int), &v);
    ZtValueList* node = chain;
    chain = node->next;
    node->next = nullptr;
    ztpat_link(ZtPatternInsertElt(p, object), node, true);  // room reserved above
  }
  va_end(ap);
  return p;
}

extern "C" ZtPattern* ZtPatternBuild(ZtPattern* p, ...) {
  va_list va;
  va_start(va, p);
  ZtPattern* r = ZtPatternVaBuild(p, va);
  va_end(va);
  return r;
}
