// Font sets and object sets.
//
// A font set is the growable array of patterns that holds a configuration's
// installed fonts, what a directory scan or a cache file yields, and what
// listing returns; it owns its patterns.  An object set is a short sorted
// list of object names (borrowed pointers) that says which elements listing
// reports.  Both grow in fixed steps, 32 font slots and 4 name slots, so a
// long run of adds is amortised while small sets stay small.
//
// A failed add leaves its set exactly as it was: the array is reallocated
// before anything is stored, and a failed reallocation keeps the old block.
//
// Accounting: font set records are charged to "fontset" and their arrays at
// full capacity to "fontptr"; object sets to "objectset" and "objectptr".
#include "ztint.hh"

#include <climits>
#include <cstring>

namespace zt {
namespace {

constexpr int kFontSetGrowth = 32;   // pattern slots added at a time
constexpr int kObjectSetGrowth = 4;  // name slots added at a time

// Grows *array of *slots pointers by step slots, moving the accounting
// charge of kind with it.  False, with the array as it was, when memory
// runs out or the count would overflow.
template <typename T>
bool ztfs_grow(T** array, int* slots, int step, int kind) {
  if (*slots > INT_MAX - step) return false;
  int size = *slots + step;
  auto* grown = static_cast<T*>(Realloc(*array, static_cast<std::size_t>(size) * sizeof(T)));
  if (!grown) return false;
  MemMove(kind, MemSize(static_cast<std::size_t>(*slots) * sizeof(T)),
          MemSize(static_cast<std::size_t>(size) * sizeof(T)));
  *array = grown;
  *slots = size;
  return true;
}

// The index of object among the names in use, or the complement of the
// index where it belongs.
int ztfs_object_position(const ZtObjectSet* os, const char* object) {
  return SortedNameSearch(os->nobject, [os](int i) { return os->objects[i]; }, object);
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Font sets --------------------------------------------------------

extern "C" ZtFontSet* ZtFontSetCreate(void) {
  auto* rec = static_cast<FontSetRec*>(Malloc(sizeof(FontSetRec)));
  if (!rec) return nullptr;
  ZtMemAlloc(ZT_MEM_FONTSET, sizeof(FontSetRec));
  ZtFontSet* fs = &rec->pub;
  fs->nfont = 0;
  fs->sfont = 0;
  fs->fonts = nullptr;
  rec->refs = 0;
  return fs;
}

// A null pattern is refused: everything that reads a font set (matching,
// listing, printing, cache writing) takes every slot below nfont as a font.
extern "C" ZtBool ZtFontSetAdd(ZtFontSet* fs, ZtPattern* font) {
  if (!font) return ZtFalse;
  if (fs->nfont == fs->sfont && !ztfs_grow(&fs->fonts, &fs->sfont, kFontSetGrowth, ZT_MEM_FONTPTR))
    return ZtFalse;
  fs->fonts[fs->nfont++] = font;
  return ZtTrue;
}

// A set whose nfont was set to 0 leaves its own fonts alone (callers hand
// fonts on that way); the references of a sort result are dropped all the
// same, since nothing else would ever drop them.
extern "C" void ZtFontSetDestroy(ZtFontSet* fs) {
  if (!fs) return;
  FontSetRec* rec = FontSetOf(fs);
  const int n = fs->nfont > rec->refs ? fs->nfont : rec->refs;
  for (int i = 0; i < n && i < fs->sfont; i++) ZtPatternDestroy(fs->fonts[i]);
  if (fs->sfont) ZtMemFree(ZT_MEM_FONTPTR, MemSize(static_cast<std::size_t>(fs->sfont) * sizeof(ZtPattern*)));
  Free(fs->fonts);
  ZtMemFree(ZT_MEM_FONTSET, sizeof(FontSetRec));
  Free(rec);
}

// ---- Object sets ------------------------------------------------------

extern "C" ZtObjectSet* ZtObjectSetCreate(void) {
  auto* os = static_cast<ZtObjectSet*>(Malloc(sizeof(ZtObjectSet)));
  if (!os) return nullptr;
  ZtMemAlloc(ZT_MEM_OBJECTSET, sizeof(ZtObjectSet));
  os->nobject = 0;
  os->sobject = 0;
  os->objects = nullptr;
  return os;
}

extern "C" ZtBool ZtObjectSetAdd(ZtObjectSet* os, const char* object) {
  if (!object) return ZtFalse;
  int i = ztfs_object_position(os, object);
  if (i >= 0) return ZtTrue;
  i = ~i;
  if (os->nobject == os->sobject &&
      !ztfs_grow(&os->objects, &os->sobject, kObjectSetGrowth, ZT_MEM_OBJECTPTR))
    return ZtFalse;
  std::memmove(os->objects + i + 1, os->objects + i,
               static_cast<std::size_t>(os->nobject - i) * sizeof(const char*));
  os->objects[i] = object;
  os->nobject++;
  return ZtTrue;
}

extern "C" void ZtObjectSetDestroy(ZtObjectSet* os) {
  if (!os) return;
  if (os->sobject)
    ZtMemFree(ZT_MEM_OBJECTPTR, MemSize(static_cast<std::size_t>(os->sobject) * sizeof(const char*)));
  Free(os->objects);
  ZtMemFree(ZT_MEM_OBJECTSET, sizeof(ZtObjectSet));
  Free(os);
}

extern "C" ZtObjectSet* ZtObjectSetVaBuild(const char* first, va_list va) {
  ZtObjectSet* os = ZtObjectSetCreate();
  if (!os) return nullptr;
  va_list ap;
  va_copy(ap, va);
  for (const char* object = first; object; object = va_arg(ap, const char*)) {
    if (!ZtObjectSetAdd(os, object)) {
      ZtObjectSetDestroy(os);
      os = nullptr;
      break;
    }
  }
  va_end(ap);
  return os;
}

extern "C" ZtObjectSet* ZtObjectSetBuild(const char* first, ...) {
  va_list va;
  va_start(va, first);
  ZtObjectSet* os = ZtObjectSetVaBuild(first, va);
  va_end(va);
  return os;
}
