// The printable text form of a charset, as it stands inside font names and
// cache files.
//
// Each page is nine values: its first code point, then the eight words of
// its bitmap.  A value is a single space when it is 0, otherwise five
// base-85 digits from an alphabet that leaves out every character with a
// meaning in font names or cache files (quotes, ",", "-", ":", "=", "\",
// "_", "`"), so the text needs no escaping there.
//
// Cache files describe thousands of fonts whose coverage repeats, so the
// reader shares: identical pages become one leaf of a process-wide leaf
// table, and identical sets (same pages, hence the same shared leaves)
// become one constant set of a set table.  Memory then grows with the
// number of distinct pages and sets, not with the number of fonts.  Both
// tables live in zt::globals and are never emptied; leaf entries come from
// blocks of 102 so that a page does not cost an allocation of its own.
#include "ztint.hh"

#include <cstring>

namespace zt {

// One shared leaf.  The chain link is a 32-bit entry number rather than a
// pointer, which keeps an entry at 40 bytes (102 to a 4080-byte block) on
// 64-bit machines as well.
struct CharLeafEnt {
  uint32_t next;  // entry number of the next entry in the bucket, 0 at the end
  uint32_t hash;
  ZtCharLeaf leaf;
};

constexpr int kCharLeafBlockEntries = 102;

struct CharLeafBlock {
  CharLeafEnt ent[kCharLeafBlockEntries];
};

static_assert(sizeof(CharLeafEnt) == 40);
static_assert(sizeof(CharLeafBlock) == 4080);

// One shared set, allocated together with its two arrays, which follow the
// entry directly: num leaf pointers, then num page numbers.
struct CharSetEnt {
  CharSetEnt* next;
  uint32_t hash;
  ZtCharSet set;
};

namespace {

constexpr char kAlphabet[] =
    "!#$%&()*+./0123456789;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^abcdefghijklmnopqrstuvwxyz{|}~";
constexpr int kRadix = 85;
constexpr uint8_t kInvalid = 0xFF;
static_assert(sizeof(kAlphabet) - 1 == kRadix);

// Byte to symbol value, kInvalid for every byte outside the alphabet.
struct ztcharset_reverse_table {
  uint8_t value[256];
  constexpr ztcharset_reverse_table() : value() {
    for (uint8_t& v : value) v = kInvalid;
    for (int k = 0; k < kRadix; k++) value[static_cast<unsigned char>(kAlphabet[k])] = static_cast<uint8_t>(k);
  }
};
constexpr ztcharset_reverse_table kReverse;

constexpr uint32_t ztcharset_rotl1(uint32_t h) { return (h << 1) | (h >> 31); }

// Entry number n (from 1) lives in block (n-1) / 102, slot (n-1) % 102.
CharLeafEnt* ztcharset_leaf_ent(uint32_t n) {
  const uint32_t i = n - 1;
  return &globals.charleaf_blocks[i / kCharLeafBlockEntries]->ent[i % kCharLeafBlockEntries];
}

uint32_t ztcharset_pointer_bits(const void* p) {
  const auto bits = reinterpret_cast<uintptr_t>(p);
  return static_cast<uint32_t>(bits ^ (static_cast<uint64_t>(bits) >> 32));
}

ZtCharLeaf** ztcharset_ent_leaves(CharSetEnt* ent) { return reinterpret_cast<ZtCharLeaf**>(ent + 1); }

}  // namespace

// A fresh entry from the newest block, with a new block when that one is
// used up; null when memory runs out.  Returns its entry number in *n.
static CharLeafEnt* ZtCharLeafEntCreate(uint32_t* n) {
  if (globals.charleaf_nblocks == 0 || globals.charleaf_used == kCharLeafBlockEntries) {
    const std::size_t nblocks = static_cast<std::size_t>(globals.charleaf_nblocks);
    auto* block = static_cast<CharLeafBlock*>(Malloc(sizeof(CharLeafBlock)));
    if (!block) return nullptr;
    auto** blocks = static_cast<CharLeafBlock**>(Realloc(globals.charleaf_blocks, (nblocks + 1) * sizeof(CharLeafBlock*)));
    if (!blocks) {
      Free(block);
      return nullptr;
    }
    blocks[nblocks] = block;
    globals.charleaf_blocks = blocks;
    globals.charleaf_nblocks++;
    globals.charleaf_used = 0;
  }
  const int slot = globals.charleaf_used++;
  *n = static_cast<uint32_t>(globals.charleaf_nblocks - 1) * kCharLeafBlockEntries + static_cast<uint32_t>(slot) + 1;
  return &globals.charleaf_blocks[globals.charleaf_nblocks - 1]->ent[slot];
}

}  // namespace zt

using namespace zt;

// ---- Values ------------------------------------------------------------

extern "C" ZtBool ZtCharSetUnparseValue(ZtStrBuf* buf, uint32_t v) {
  if (v == 0) return ZtStrBufChar(buf, ' ');
  char digits[5];
  for (int i = 4; i >= 0; i--) {
    digits[i] = kAlphabet[v % kRadix];
    v /= kRadix;
  }
  return ZtStrBufData(buf, digits, 5);
}

extern "C" const char* ZtCharSetParseValue(const char* text, uint32_t* v) {
  if (*text == ' ') {
    *v = 0;
    return text + 1;
  }
  uint32_t value = 0;
  for (int i = 0; i < 5; i++) {
    const uint8_t symbol = kReverse.value[static_cast<unsigned char>(text[i])];
    if (symbol == kInvalid) return nullptr;  // also the terminating NUL
    value = value * kRadix + symbol;         // modulo 2^32
  }
  *v = value;
  return text + 5;
}

// ---- Sharing tables ----------------------------------------------------

extern "C" uint32_t ZtCharLeafHash(const ZtCharLeaf* leaf) {
  uint32_t h = 0;
  for (uint32_t w : leaf->map) h = ztcharset_rotl1(h) ^ w;
  return h;
}

extern "C" ZtCharLeaf* ZtNameParseBuildLeaf(const ZtCharLeaf* leaf) {
  const uint32_t h = ZtCharLeafHash(leaf);
  uint32_t* bucket = &globals.charleaf_buckets[h % kCharLeafBuckets];
  for (uint32_t n = *bucket; n;) {
    CharLeafEnt* ent = ztcharset_leaf_ent(n);
    if (ent->hash == h && std::memcmp(ent->leaf.map, leaf->map, sizeof(leaf->map)) == 0) return &ent->leaf;
    n = ent->next;
  }
  uint32_t n;
  CharLeafEnt* ent = ZtCharLeafEntCreate(&n);
  if (!ent) return nullptr;
  ent->hash = h;
  ent->leaf = *leaf;
  ent->next = *bucket;
  *bucket = n;
  return &ent->leaf;
}

// Sets hash by the identity of their leaves: equal pages are one shared
// leaf, so equal sets have the same leaf pointers.
extern "C" uint32_t ZtCharSetHash(const ZtCharSet* cs) {
  uint32_t h = 0;
  for (int i = 0; i < cs->num; i++) h = ztcharset_rotl1(h) ^ ztcharset_pointer_bits(cs->leaves[i]);
  for (int i = 0; i < cs->num; i++) h = ztcharset_rotl1(h) ^ cs->numbers[i];
  return h;
}

extern "C" ZtCharSet* ZtNameParseBuildSet(const ZtCharSet* cs) {
  const uint32_t h = ZtCharSetHash(cs);
  CharSetEnt** bucket = &globals.charset_buckets[h % kCharSetBuckets];
  const std::size_t n = static_cast<std::size_t>(cs->num);
  for (CharSetEnt* ent = *bucket; ent; ent = ent->next) {
    const ZtCharSet& s = ent->set;
    if (ent->hash == h && s.num == cs->num &&
        (n == 0 || (std::memcmp(s.leaves, cs->leaves, n * sizeof(ZtCharLeaf*)) == 0 &&
                    std::memcmp(s.numbers, cs->numbers, n * sizeof(uint16_t)) == 0)))
      return &ent->set;
  }
  auto* ent = static_cast<CharSetEnt*>(Malloc(sizeof(CharSetEnt) + n * (sizeof(ZtCharLeaf*) + sizeof(uint16_t))));
  if (!ent) return nullptr;
  ent->hash = h;
  ent->set.ref = 0;
  ent->set.constant = ZtTrue;
  ent->set.num = cs->num;
  ent->set.leaves = nullptr;
  ent->set.numbers = nullptr;
  if (n) {
    ent->set.leaves = ztcharset_ent_leaves(ent);
    ent->set.numbers = reinterpret_cast<uint16_t*>(ent->set.leaves + n);
    std::memcpy(ent->set.leaves, cs->leaves, n * sizeof(ZtCharLeaf*));
    std::memcpy(ent->set.numbers, cs->numbers, n * sizeof(uint16_t));
  }
  ent->next = *bucket;
  *bucket = ent;
  return &ent->set;
}

// ---- Charsets ----------------------------------------------------------

extern "C" ZtBool ZtNameUnparseCharSet(ZtStrBuf* buf, const ZtCharSet* cs) {
  ZtCharSetIter it;
  for (ZtCharSetIterStart(cs, &it); it.leaf; ZtCharSetIterNext(cs, &it)) {
    if (!ZtCharSetUnparseValue(buf, it.ucs4)) return ZtFalse;
    for (uint32_t w : it.leaf->map)
      if (!ZtCharSetUnparseValue(buf, w)) return ZtFalse;
  }
  return ZtTrue;
}

// The pages are gathered in a private working set that borrows the shared
// leaves; only its record and arrays are released at the end.  A page
// written twice keeps its later record; a page of eight zero words adds
// nothing, which keeps every page of a shared set non-empty.
extern "C" ZtCharSet* ZtNameParseCharSet(const char* text) {
  if (!text) return nullptr;
  ZtCharSet* work = ZtCharSetCreate();
  if (!work) return nullptr;
  ZtCharSet* shared = nullptr;
  while (*text) {
    uint32_t base;
    ZtCharLeaf words;
    uint32_t any = 0;
    text = ZtCharSetParseValue(text, &base);
    for (int i = 0; text && i < 8; i++) {
      text = ZtCharSetParseValue(text, &words.map[i]);
      any |= text ? words.map[i] : 0;
    }
    if (!text) goto done;
    if (!any) continue;
    ZtCharLeaf* leaf = ZtNameParseBuildLeaf(&words);
    // A page number beyond 16 bits cannot be stored: the insert refuses it.
    if (!leaf || !ZtCharSetInsertLeaf(work, base, leaf)) goto done;
  }
  shared = ZtNameParseBuildSet(work);
done:
  ZtCharSetFreeShell(work);
  return shared;
}
