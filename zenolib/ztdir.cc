// Directory scanning: turns font files and font directories into patterns
// in a font set.
//
// Opening font files is what makes a font build slow, so scanning avoids it
// where it can.  A directory whose own "fonts.cache" is at least as new as
// the directory is read from that file and not looked at at all, and the
// per-user file cache answers for every face of a file whose modification
// time has not changed.  Files that are not fonts are remembered too, as
// "." (and directories as ".dir"), so that a text file beside the fonts is
// not handed to FreeType at every start.  Subdirectories are not descended
// into: they are reported in a string set, and the caller scans them in
// turn.
//
// Only exhausted memory and a directory that exists but cannot be read are
// failures.  A query that fails for lack of memory is not recorded as "not
// a font": the file would otherwise stay hidden until it is next modified.
#include "ztint.hh"
#include "ztdir.hh"
#include "ztfreetype.hh"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace zt {
namespace {

// Longest entry name a directory walk passes on (more than any file system
// here allows); longer names are skipped.
constexpr std::size_t kDirMaxName = 4095;

// What the file cache knows of one face.
enum class ztdir_cached { kUnknown, kNotFont, kDirectory, kFont };

struct ztdir_closer {
  DIR* d;
  ~ztdir_closer() {
    if (d) closedir(d);
  }
};

struct ztdir_path {
  char* s;
  ~ztdir_path() { Free(s); }
};

// The entry names of one directory, gathered before any is scanned so that
// they can be taken in byte order: the order the system returns them in
// differs between file systems and machines, and the first of several
// equally good fonts is the one matching picks.
class ztdir_names {
 public:
  ztdir_names() = default;
  ztdir_names(const ztdir_names&) = delete;
  ztdir_names& operator=(const ztdir_names&) = delete;
  ~ztdir_names() {
    Free(text_);
    Free(offsets_);
  }

  // Keeps a copy of name (len bytes); false when memory runs out.
  bool Add(const char* name, std::size_t len) {
    if (!Reserve(reinterpret_cast<void**>(&text_), &text_size_, text_len_ + len + 1, 1) ||
        !Reserve(reinterpret_cast<void**>(&offsets_), &offsets_size_, count_ + 1, sizeof(std::size_t)))
      return false;
    std::memcpy(text_ + text_len_, name, len + 1);
    offsets_[count_++] = text_len_;
    text_len_ += len + 1;
    return true;
  }

  // Byte order: strcmp compares the bytes as unsigned char.
  void Sort() {
    const char* text = text_;
    std::sort(offsets_, offsets_ + count_,
              [text](std::size_t a, std::size_t b) { return std::strcmp(text + a, text + b) < 0; });
  }

  std::size_t count() const { return count_; }
  const char* operator[](std::size_t i) const { return text_ + offsets_[i]; }

 private:
  // Grows *block to hold at least need units of unit bytes, doubling.
  static bool Reserve(void** block, std::size_t* size, std::size_t need, std::size_t unit) {
    if (need <= *size) return true;
    std::size_t grown = *size ? *size : 64;
    while (grown < need) {
      if (grown > SIZE_MAX / 2 / unit) return false;
      grown *= 2;
    }
    void* p = Realloc(*block, grown * unit);
    if (!p) return false;
    *block = p;
    *size = grown;
    return true;
  }

  char* text_ = nullptr;
  std::size_t text_len_ = 0, text_size_ = 0;
  std::size_t* offsets_ = nullptr;
  std::size_t count_ = 0, offsets_size_ = 0;
};

// dir + "/" + the cache file's name, or null when memory runs out.
char* ztdir_cache_file(const char* dir) {
  const std::size_t len = std::strlen(dir);
  auto* s = static_cast<char*>(Malloc(len + 1 + sizeof kDirCacheName));
  if (!s) return nullptr;
  std::memcpy(s, dir, len);
  s[len] = '/';
  std::memcpy(s + len + 1, kDirCacheName, sizeof kDirCacheName);
  return s;
}

// Looks face id of file up in the cache.  A font comes back in *font with
// its "file" element.  Font names have no syntax errors (words that mean
// nothing are skipped), so the only failure is exhausted memory: false.
bool ztdir_from_cache(ZtFileCache* cache, const char* file, int id, int* count, ztdir_cached* what,
                      ZtPattern** font) {
  *what = ztdir_cached::kUnknown;
  *font = nullptr;
  const char* name = ZtFileCacheFind(cache, file, id, count);
  if (!name) return true;
  if (std::strcmp(name, kNotFontMarker) == 0) {
    *what = ztdir_cached::kNotFont;
    return true;
  }
  if (std::strcmp(name, kDirMarker) == 0) {
    *what = ztdir_cached::kDirectory;
    return true;
  }
  *what = ztdir_cached::kFont;
  ZtPattern* p = ZtNameParse(name);
  if (!p) return false;
  // The scanned file is the font's file: a "file" property in the cached
  // text (which our own names never hold) must not send it elsewhere.
  ZtPatternDel(p, kObjFile);
  if (!ZtPatternAddString(p, kObjFile, file)) {
    ZtPatternDestroy(p);
    return false;
  }
  *font = p;
  return true;
}

// Records in the cache what a query of face id of file found; false when
// the record cannot be made (the cache only saves work, so the scan goes on).
bool ztdir_remember(ZtFileCache* cache, const char* file, int id, const ZtPattern* font, bool isDir) {
  if (!font) return ZtFileCacheUpdate(cache, file, id, isDir ? kDirMarker : kNotFontMarker);
  char* name = ZtNameUnparse(font);
  if (!name) return false;
  const bool ok = ZtFileCacheUpdate(cache, file, id, name);
  std::free(name);
  return ok;
}

}  // namespace
}  // namespace zt

using namespace zt;

extern "C" ZtBool ZtFileIsDir(const char* file) {
  struct stat st;
  return stat(file, &st) == 0 && S_ISDIR(st.st_mode) ? ZtTrue : ZtFalse;
}

// The faces of one file, from the cache or from FreeType, into set.
static ZtBool ztdir_scan_faces(ZtFontSet* set, ZtStrSet* dirs, ZtFileCache* cache, ZtBlanks* blanks,
                               const char* file, bool useCache) {
  bool record = useCache;
  int count = 0;
  for (int id = 0;; id++) {
    ZtPattern* font = nullptr;
    ztdir_cached what = ztdir_cached::kUnknown;
    if (useCache && !ztdir_from_cache(cache, file, id, &count, &what, &font)) return ZtFalse;
    switch (what) {
      case ztdir_cached::kNotFont:
        return ZtTrue;
      case ztdir_cached::kDirectory:
        return ZtStrSetAdd(dirs, file);
      case ztdir_cached::kFont:
        break;
      case ztdir_cached::kUnknown: {
        const bool verbose = ZtDebug() & ZT_DBG_SCAN;
        if (verbose) {
          std::printf("\tScanning file %s...", file);
          std::fflush(stdout);
        }
        ZtBool outOfMemory;
        font = ZtFreeTypeQueryFace(file, id, blanks, &count, &outOfMemory);
        if (verbose) std::printf("done\n");
        if (outOfMemory) return ZtFalse;
        bool isDir = false;
        if (!font && (isDir = ZtFileIsDir(file)) && !ZtStrSetAdd(dirs, file)) return ZtFalse;
        // The cache tells a file's face count by the highest face it holds,
        // so a face that cannot be recorded takes the file's other records
        // with it: the next scan then queries the whole file again.
        if (record && !ztdir_remember(cache, file, id, font, isDir)) {
          ZtFileCacheForget(cache, file);
          record = false;
        }
        if (!font) return ZtTrue;
        break;
      }
    }
    if (!ZtFontSetAdd(set, font)) {
      ZtPatternDestroy(font);
      return ZtFalse;
    }
    if (id + 1 >= count) return ZtTrue;
  }
}

extern "C" ZtBool ZtFileScan(ZtFontSet* set, ZtStrSet* dirs, ZtFileCache* cache, ZtBlanks* blanks,
                             const char* file, ZtBool force) {
  const bool useCache = cache && !force;
  if (ztdir_scan_faces(set, dirs, cache, blanks, file, useCache)) return ZtTrue;
  // A file scanned only in part must not be remembered as having only the
  // faces done so far.
  if (useCache) ZtFileCacheForget(cache, file);
  return ZtFalse;
}

extern "C" ZtBool ZtDirScan(ZtFontSet* set, ZtStrSet* dirs, ZtFileCache* cache, ZtBlanks* blanks,
                            const char* dir, ZtBool force) {
  const std::size_t dirLen = std::strlen(dir);
  ztdir_path path{static_cast<char*>(Malloc(dirLen + 1 + kDirMaxName + 1))};
  if (!path.s) return ZtFalse;
  std::memcpy(path.s, dir, dirLen);
  char* base = path.s + dirLen;
  *base++ = '/';

  if (!force) {
    std::memcpy(base, kDirCacheName, sizeof kDirCacheName);
    const int nfont = set->nfont, ndir = dirs->num;
    if (ZtFileCacheReadDir(set, dirs, path.s)) return ZtTrue;
    // A read that failed after adding something ran out of memory; walking
    // the directory now would add the same fonts twice.
    if (set->nfont != nfont || dirs->num != ndir) return ZtFalse;
  }

  ztdir_names names;
  {
    ztdir_closer d{opendir(dir)};
    if (!d.d) return errno == ENOENT ? ZtTrue : ZtFalse;  // a missing directory holds no fonts
    for (;;) {
      errno = 0;
      const dirent* e = readdir(d.d);
      if (!e) {
        // A read error must not pass for the end: the fonts behind it
        // would be missing from the set without a word.
        if (errno != 0) return ZtFalse;
        break;
      }
      if (e->d_name[0] == '.') continue;  // ".", ".." and hidden files
      const std::size_t len = std::strlen(e->d_name);
      if (len > kDirMaxName) continue;
      if (!names.Add(e->d_name, len)) return ZtFalse;
    }
  }
  names.Sort();
  for (std::size_t i = 0; i < names.count(); i++) {
    std::strcpy(base, names[i]);  // at most kDirMaxName bytes, as reserved
    if (!ZtFileScan(set, dirs, cache, blanks, path.s, force)) return ZtFalse;
  }
  return ZtTrue;
}

extern "C" ZtBool ZtDirSave(const ZtFontSet* set, ZtStrSet* dirs, const char* dir) {
  ztdir_path cacheFile{ztdir_cache_file(dir)};
  return cacheFile.s ? ZtFileCacheWriteDir(set, dirs, cacheFile.s) : ZtFalse;
}

extern "C" ZtBool ZtDirCacheValid(const char* dir) {
  ztdir_path cacheFile{ztdir_cache_file(dir)};
  return cacheFile.s ? ZtFileCacheValid(cacheFile.s) : ZtFalse;
}
