// Strings, UTF-8, string buffers and string sets.
//
// The library's text is NUL-terminated 8-bit strings, normally UTF-8.  This
// module makes and releases owned copies (each charged to the "string"
// accounting row with its length plus one), compares them, decodes and
// measures UTF-8, expands "~" in file names, splits paths, and provides the
// two containers everything else builds text with: ZtStrBuf, a byte buffer
// that starts in the caller's storage, and ZtStrSet, a reference-counted
// set of unique strings that keeps insertion order.
#include "ztint.hh"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zt {
namespace {

// Lead bytes of UTF-8, by the number of leading one bits: how many
// continuation bytes follow and how many payload bits the lead carries.
// One leading one (10xxxxxx) and seven or eight (1111111x) are malformed.
struct Utf8Lead {
  int extra;  // continuation bytes, or -1 when malformed
  int bits;   // payload bits of the lead byte
};
constexpr Utf8Lead kUtf8Leads[9] = {
    {0, 7}, {-1, 0}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {-1, 0}, {-1, 0},
};

char* ztstr_alloc(std::size_t n) {
  char* s = static_cast<char*>(Malloc(n));
  if (s) ZtMemAlloc(ZT_MEM_STRING, MemSize(n));
  return s;
}

unsigned char ztstr_fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Grows a full buffer: a buffer on the heap doubles, one still in the
// caller's storage moves to a heap block 1024 bytes larger.
bool ztstr_buf_grow(ZtStrBuf* b) {
  char* fresh;
  int size;
  if (b->allocated) {
    if (b->size > INT_MAX / 2) return false;
    size = b->size * 2;
    fresh = static_cast<char*>(Realloc(b->buf, static_cast<std::size_t>(size)));
  } else {
    if (b->size > INT_MAX - 1024) return false;
    size = b->size + 1024;
    fresh = static_cast<char*>(Malloc(static_cast<std::size_t>(size)));
    if (fresh && b->len) std::memcpy(fresh, b->buf, static_cast<std::size_t>(b->len));
  }
  if (!fresh) return false;
  b->buf = fresh;
  b->size = size;
  b->allocated = ZtTrue;
  return true;
}

// A string set as the library makes it: the public record, then an index
// of its members by hash.  Most sets hold a handful of directories and
// files, but the subdirectories a directory's cache file lists go into one
// set, and a test of membership that compared with every member would make
// reading n of them cost n * n / 2 comparisons.  The index is a shortcut
// and nothing more: sets smaller than kStrSetIndexFrom go without, and when
// memory for it runs out it is dropped and members are compared one by one.
struct ztstr_set_rep {
  ZtStrSet set;
  uint32_t* slots;  // open addressing: a member's position + 1, 0 when empty
  uint32_t nslots;  // a power of two at least twice num, or 0: no index
};

constexpr int kStrSetIndexFrom = 16;

ztstr_set_rep* ztstr_rep(ZtStrSet* set) { return reinterpret_cast<ztstr_set_rep*>(set); }
const ztstr_set_rep* ztstr_rep(const ZtStrSet* set) { return reinterpret_cast<const ztstr_set_rep*>(set); }

uint32_t ztstr_hash(const char* s) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (auto* p = reinterpret_cast<const unsigned char*>(s); *p; p++) h = (h ^ *p) * 16777619u;
  return h;
}

// The slot holding s, or the empty slot where it would go.
uint32_t* ztstr_index_slot(const ztstr_set_rep* rep, const char* s) {
  const uint32_t mask = rep->nslots - 1;
  for (uint32_t i = ztstr_hash(s) & mask;; i = (i + 1) & mask) {
    uint32_t* slot = &rep->slots[i];
    if (*slot == 0 || ZtStrCmp(rep->set.strs[*slot - 1], s) == 0) return slot;
  }
}

// Makes the index anew for the set's members, large enough for one more;
// without memory for it the set goes without.
void ztstr_index_rebuild(ztstr_set_rep* rep) {
  Free(rep->slots);
  rep->slots = nullptr;
  rep->nslots = 0;
  if (rep->set.num + 1 < kStrSetIndexFrom) return;
  uint32_t n = 64;
  while (n < 2u * static_cast<uint32_t>(rep->set.num + 1)) n *= 2;
  auto* slots = static_cast<uint32_t*>(Malloc(n * sizeof(uint32_t)));
  if (!slots) return;
  std::memset(slots, 0, n * sizeof(uint32_t));
  rep->slots = slots;
  rep->nslots = n;
  for (int i = 0; i < rep->set.num; i++) *ztstr_index_slot(rep, rep->set.strs[i]) = static_cast<uint32_t>(i) + 1;
}

// Takes over copy as a new member of set.  The copy is released when it is
// already a member or when the array cannot grow.  The array grows by
// exactly one slot: sets are built once and most stay small.
ZtBool ztstr_set_take(ZtStrSet* set, char* copy) {
  if (ZtStrSetMember(set, copy)) {
    ZtStrFree(copy);
    return ZtTrue;
  }
  if (set->num == set->size) {
    auto** strs = static_cast<char**>(
        Realloc(set->strs, static_cast<std::size_t>(set->num + 2) * sizeof(char*)));
    if (!strs) {
      ZtStrFree(copy);
      return ZtFalse;
    }
    set->strs = strs;
    set->size++;
  }
  set->strs[set->num++] = copy;
  set->strs[set->num] = nullptr;
  ztstr_set_rep* rep = ztstr_rep(set);
  if (rep->nslots >= 2u * static_cast<uint32_t>(set->num + 1))
    *ztstr_index_slot(rep, copy) = static_cast<uint32_t>(set->num);
  else if (set->num + 1 >= kStrSetIndexFrom)
    ztstr_index_rebuild(rep);
  return ZtTrue;
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Strings ----------------------------------------------------------

extern "C" char* ZtStrCopy(const char* s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char* r = ztstr_alloc(n);
  if (r) std::memcpy(r, s, n);
  return r;
}

extern "C" char* ZtStrPlus(const char* s1, const char* s2) {
  std::size_t n1 = std::strlen(s1), n2 = std::strlen(s2);
  char* r = ztstr_alloc(n1 + n2 + 1);
  if (!r) return nullptr;
  std::memcpy(r, s1, n1);
  std::memcpy(r + n1, s2, n2 + 1);
  return r;
}

extern "C" void ZtStrFree(char* s) {
  if (!s) return;
  ZtMemFree(ZT_MEM_STRING, MemSize(std::strlen(s) + 1));
  Free(s);
}

extern "C" int ZtStrCmpIgnoreCase(const char* s1, const char* s2) {
  auto* a = reinterpret_cast<const unsigned char*>(s1);
  auto* b = reinterpret_cast<const unsigned char*>(s2);
  for (;;) {
    unsigned char c1 = *a++, c2 = *b++;
    if (!c1 || !c2) return c1 - c2;
    c1 = ztstr_fold(c1);
    c2 = ztstr_fold(c2);
    if (c1 != c2) return c1 - c2;
  }
}

extern "C" int ZtStrCmp(const char* s1, const char* s2) {
  if (s1 == s2) return 0;
  auto* a = reinterpret_cast<const unsigned char*>(s1);
  auto* b = reinterpret_cast<const unsigned char*>(s2);
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a - *b;
}

// ---- UTF-8 ------------------------------------------------------------

// Any well-formed sequence of up to six bytes is accepted, overlong forms
// and values beyond U+10FFFF included: callers only look the result up.
extern "C" int ZtUtf8ToUcs4(const char* src, int* dst, int len) {
  if (len == 0) return 0;
  if (len < 0) return -1;
  auto* s = reinterpret_cast<const unsigned char*>(src);
  const Utf8Lead lead = kUtf8Leads[std::countl_one(s[0])];
  if (lead.extra < 0 || lead.extra >= len) return -1;
  unsigned int value = s[0] & ((1u << lead.bits) - 1);
  for (int i = 1; i <= lead.extra; i++) {
    if ((s[i] & 0xc0) != 0x80) return -1;
    value = (value << 6) | (s[i] & 0x3f);
  }
  *dst = static_cast<int>(value);
  return lead.extra + 1;
}

extern "C" ZtBool ZtUtf8Len(const char* src, int len, int* nchar, int* wchar) {
  int n = 0;
  unsigned int max = 0;
  while (len > 0) {
    int c;
    int used = ZtUtf8ToUcs4(src, &c, len);
    if (used <= 0) return ZtFalse;
    src += used;
    len -= used;
    n++;
    if (static_cast<unsigned int>(c) > max) max = static_cast<unsigned int>(c);
  }
  *nchar = n;
  // The width is the number of bytes that hold the largest code point:
  // U+0100 no longer fits in one.
  *wchar = max > 0xffff ? 4 : max > 0xff ? 2 : 1;
  return ZtTrue;
}

// ---- String buffers ---------------------------------------------------

extern "C" void ZtStrBufInit(ZtStrBuf* buf, char* init, int size) {
  buf->buf = init;
  buf->allocated = ZtFalse;
  buf->failed = ZtFalse;
  buf->len = 0;
  buf->size = size;
}

extern "C" ZtBool ZtStrBufChar(ZtStrBuf* buf, char c) {
  if (buf->len == buf->size && !ztstr_buf_grow(buf)) {
    buf->failed = ZtTrue;
    return ZtFalse;
  }
  buf->buf[buf->len++] = c;
  return ZtTrue;
}

extern "C" ZtBool ZtStrBufString(ZtStrBuf* buf, const char* s) {
  while (*s)
    if (!ZtStrBufChar(buf, *s++)) return ZtFalse;
  return ZtTrue;
}

extern "C" ZtBool ZtStrBufData(ZtStrBuf* buf, const char* data, int len) {
  for (int i = 0; i < len; i++)
    if (!ZtStrBufChar(buf, data[i])) return ZtFalse;
  return ZtTrue;
}

extern "C" char* ZtStrBufDone(ZtStrBuf* buf) {
  char* s = static_cast<char*>(Malloc(static_cast<std::size_t>(buf->len) + 1));
  if (s) {
    if (buf->len) std::memcpy(s, buf->buf, static_cast<std::size_t>(buf->len));
    s[buf->len] = '\0';
  }
  ZtStrBufDestroy(buf);
  return s;
}

extern "C" void ZtStrBufDestroy(ZtStrBuf* buf) {
  if (!buf->allocated) return;
  Free(buf->buf);
  ZtStrBufInit(buf, nullptr, 0);
}

// ---- File names -------------------------------------------------------

// "~" stands for $HOME and nothing else: ~other/x is $HOME followed by
// other/x, since there is no lookup of other users.
extern "C" char* ZtStrCopyFilename(const char* s) {
  if (!s) return nullptr;
  if (s[0] != '~') return ZtStrCopy(s);
  const char* home = std::getenv("HOME");
  if (!home) return nullptr;
  return ZtStrPlus(home, s + 1);
}

extern "C" char* ZtStrDirname(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return ZtStrCopy(".");
  // A name in the root directory lives in "/", not in "".
  std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  char* r = ztstr_alloc(n + 1);
  if (!r) return nullptr;
  std::memcpy(r, path, n);
  r[n] = '\0';
  return r;
}

extern "C" char* ZtStrBasename(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return ZtStrCopy(slash ? slash + 1 : path);
}

// ---- String sets ------------------------------------------------------

extern "C" ZtStrSet* ZtStrSetCreate(void) {
  auto* rep = static_cast<ztstr_set_rep*>(Malloc(sizeof(ztstr_set_rep)));
  if (!rep) return nullptr;
  *rep = ztstr_set_rep{ZtStrSet{1, 0, 0, nullptr}, nullptr, 0};
  return &rep->set;
}

extern "C" ZtBool ZtStrSetMember(const ZtStrSet* set, const char* s) {
  const ztstr_set_rep* rep = ztstr_rep(set);
  if (rep->nslots) return *ztstr_index_slot(rep, s) ? ZtTrue : ZtFalse;
  for (int i = 0; i < set->num; i++)
    if (!ZtStrCmp(set->strs[i], s)) return ZtTrue;
  return ZtFalse;
}

extern "C" ZtBool ZtStrSetAdd(ZtStrSet* set, const char* s) {
  char* copy = ZtStrCopy(s);
  return copy ? ztstr_set_take(set, copy) : ZtFalse;
}

extern "C" ZtBool ZtStrSetAddFilename(ZtStrSet* set, const char* s) {
  char* copy = ZtStrCopyFilename(s);
  return copy ? ztstr_set_take(set, copy) : ZtFalse;
}

extern "C" ZtBool ZtStrSetDel(ZtStrSet* set, const char* s) {
  for (int i = 0; i < set->num; i++) {
    if (ZtStrCmp(set->strs[i], s)) continue;
    ZtStrFree(set->strs[i]);
    // Moves the terminator down with the strings behind the member.
    std::memmove(set->strs + i, set->strs + i + 1,
                 static_cast<std::size_t>(set->num - i) * sizeof(char*));
    set->num--;
    ztstr_index_rebuild(ztstr_rep(set));  // the members behind it moved
    return ZtTrue;
  }
  return ZtFalse;
}

extern "C" void ZtStrSetDestroy(ZtStrSet* set) {
  if (!set || --set->ref > 0) return;
  for (int i = 0; i < set->num; i++) ZtStrFree(set->strs[i]);
  Free(set->strs);
  Free(ztstr_rep(set)->slots);
  Free(ztstr_rep(set));
}

extern "C" ZtStrList* ZtStrListCreate(ZtStrSet* set) {
  auto* list = static_cast<ZtStrList*>(Malloc(sizeof(ZtStrList)));
  if (!list) return nullptr;
  list->set = set;
  list->n = 0;
  set->ref++;
  return list;
}

// Checks against num, not the terminator alone: members deleted during the
// walk must not let the iterator run past the end.
extern "C" const char* ZtStrListNext(ZtStrList* list) {
  if (list->n >= list->set->num) return nullptr;
  return list->set->strs[list->n++];
}

extern "C" void ZtStrListDone(ZtStrList* list) {
  if (!list) return;
  ZtStrSetDestroy(list->set);
  Free(list);
}
