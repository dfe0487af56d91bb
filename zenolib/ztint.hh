// Internal declarations shared by the modules of zenolib.
//
// Everything here is private to the library: hidden in the shared object,
// reachable by the tests through the static library.  Process-wide state of
// the library lives in the one `zt::globals` record below, so a reader sees
// all of it in one place.
#ifndef ZENOLIB_ZTINT_HH
#define ZENOLIB_ZTINT_HH

#include <zenolib/zenolib.h>

#include <cstddef>
#include <cstdint>

#include "zx_debug.hh"
#include "zx_memory.hh"

namespace zt {

// One row of the memory accounting table (ztmem).
using MemRow = zx::MemRow;

// The charset text reader's table entries and bucket counts.
struct CharLeafBlock;
struct CharSetEnt;
constexpr int kCharLeafBuckets = 257;
constexpr int kCharSetBuckets = 67;

// An element name interned for patterns edited by rules (ztcfg_subst).
struct SubstName;

// A registered table of object types or constants (ztname): the caller's
// array, kept by pointer, in a list whose newest table comes first and
// whose last is the library's base table.
template <typename Entry>
struct NameTable {
  NameTable* next;
  const Entry* entries;
  int count;
};
using NameTypeTable = NameTable<ZtObjectType>;
using NameConstTable = NameTable<ZtConstant>;
extern NameTypeTable name_base_types;
extern NameConstTable name_base_consts;

// The state of the shared plumbing comes first, as bases: the debug
// switches (debug_read, debug: read from ZT_DEBUG on the first ZtDebug
// call), the memory accounting table (in_use and the totals, counted only
// under ZT_DBG_MEMORY) and the allocator's failure hook for tests
// (fail_countdown, fail_sticky).
struct Globals : zx::DebugBits, zx::MemTable<ZT_MEM_NUM>, zx::FailHook {
  // Test hook: called between writing a directory's new cache file and
  // renaming it into place, where a writer that dies must leave the old
  // file untouched.
  void (*test_dir_cache_before_rename)() = nullptr;

  // Sharing tables of the charset text reader (ztcharset_text.cc), grown
  // for the life of the process and never emptied: shared leaves in blocks
  // of 102 entries, chained by entry number, and shared constant sets.
  uint32_t charleaf_buckets[kCharLeafBuckets] = {};
  CharLeafBlock** charleaf_blocks = nullptr;
  int charleaf_nblocks = 0;
  int charleaf_used = 0;  // entries handed out from the newest block
  CharSetEnt* charset_buckets[kCharSetBuckets] = {};

  // The object-type and constant registries of font names (ztname): lists
  // of tables, newest first, that start with the base tables.
  NameTypeTable* name_types = &name_base_types;
  NameConstTable* name_consts = &name_base_consts;

  // The current configuration (ztcfg), owned by the library from the
  // moment it is made current until another one replaces it.
  ZtConfig* config = nullptr;

  // Set while ZtInit loads the first configuration (ztinit_config), so
  // that the null-configuration lookups it runs cannot start it again.
  bool init_running = false;

  // Element names that rules gave to new elements, when they are not base
  // object names (ztcfg_subst): patterns keep names by pointer and may
  // outlive the configuration, so the names live as long as the process.
  SubstName* subst_names = nullptr;
};

extern Globals globals;

// The library's allocator (ztmem).  Every heap record of zenolib goes through these
// so that exhaustion can be injected by tests; they never throw.
void* Malloc(std::size_t size);
void* Realloc(void* p, std::size_t size);
void Free(void* p);

// Test support: make the n-th following allocation fail (n >= 1); with
// sticky, every allocation after it fails too.  n = 0 turns injection off.
void TestFailAllocation(long n, bool sticky = false);

// Gives the existing file a second name; fails (-1) when new_name exists.
int Link(const char* existing, const char* new_name);

// Moves an accounting charge from old_size to new_size bytes, as a block
// that grew or shrank does.
inline void MemMove(int kind, int old_size, int new_size) {
  if (old_size) ZtMemFree(kind, old_size);
  if (new_size) ZtMemAlloc(kind, new_size);
}

// A font set as the library allocates it: the public record first, so that
// a ZtFontSet* is a pointer to this.  refs counts the leading slots whose
// patterns a sort result took a reference on; destroying the set drops them
// even when a caller has set nfont to 0, the way sort results used to be
// released.
struct FontSetRec {
  ZtFontSet pub;
  int refs;
};

inline FontSetRec* FontSetOf(ZtFontSet* fs) { return reinterpret_cast<FontSetRec*>(fs); }

// Byte counts for the accounting, which keeps 32-bit sizes.
constexpr int MemSize(std::size_t n) { return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n); }

// Binary search over `count` names kept in ascending strcmp order (pattern
// elements, object sets): the index of `name`, or the bitwise complement of
// the index where it belongs.  name_at(i) gives the i-th name.
template <typename NameAt>
int SortedNameSearch(int count, NameAt name_at, const char* name) {
  int low = 0, high = count - 1, mid = 0, c = 1;
  while (low <= high) {
    mid = (low + high) >> 1;
    c = __builtin_strcmp(name_at(mid), name);
    if (c == 0) return mid;
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  if (c < 0) mid++;
  return ~mid;
}

}  // namespace zt

// The internal functions of each module.
#include "ztstr.hh"
#include "ztcharset.hh"
#include "ztpat.hh"
#include "ztname.hh"
#include "ztrule.hh"
#include "ztcache.hh"
#include "ztcfg.hh"
#include "ztinit.hh"
#include "ztlist.hh"
#include "ztsubst.hh"
#include "ztmatch.hh"

#endif  // ZENOLIB_ZTINT_HH
