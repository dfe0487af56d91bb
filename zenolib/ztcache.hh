// Internal side of the font cache files: the records of the per-user file
// cache, and the validity test of a directory's "fonts.cache" that scanning
// uses.  Not exported: hidden in the shared object.
#ifndef ZENOLIB_ZTCACHE_HH
#define ZENOLIB_ZTCACHE_HH

#include <zenolib/zenolib.h>

#include <cstdint>
#include <ctime>

namespace zt {

// Buckets of the per-user file cache's open hash table.
constexpr int kFileCacheBuckets = 509;

// One cached face, allocated as one block with its two strings behind it.
struct ZtFileCacheEnt {
  ZtFileCacheEnt* next;  // bucket chain
  uint32_t hash;         // ZtFileCacheHash of file
  char* file;            // full path of the font file (in the block)
  int id;                // face index
  time_t time;           // the file's modification time when the entry was made
  char* name;            // font name text, ".dir" or "." (in the block)
  ZtBool referenced;     // found or updated during this run
};

}  // namespace zt

// The per-user file cache: what font file queries found, by file and face.
struct _ZtFileCache {
  zt::ZtFileCacheEnt* ents[zt::kFileCacheBuckets];
  ZtBool updated;  // an entry was added or replaced since the last load or save
  int entries;     // entries held
  int referenced;  // entries marked referenced
};

extern "C" {

// Whether the directory cache file cacheFile is at least as new as the
// directory holding it; false when either cannot be examined.
ZtBool ZtFileCacheValid(const char* cacheFile);

// Drops every entry of file, so that the next scan queries it again.  Used
// when a scan of a file fails part way: the faces already recorded would
// otherwise stand for the whole file, whose face count the cache derives
// from the highest face it holds.
void ZtFileCacheForget(ZtFileCache* cache, const char* file);

}  // extern "C"

#endif  // ZENOLIB_ZTCACHE_HH
