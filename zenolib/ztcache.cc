// Font cache files.
//
// Querying a font file with FreeType is slow, so what scanning learns is
// kept in two kinds of text file.  The per-user file cache ("~/.fonts.cache"
// by default) maps a font file, a face index and the file's modification
// time to the font's name text; it is loaded into a ZtFileCache before the
// fonts are built, consulted and updated by every file scan, and written
// back afterwards with only the entries this run used.  A directory's
// "fonts.cache" lists its subdirectories and fonts; while the directory is
// no newer than that file, scanning reads it instead of the directory.
//
// Both files are records of quoted strings and unsigned decimal numbers,
// fields separated by one space, records ended by a newline:
//
//     "/usr/share/fonts/a.ttf" 0 1131111111 "Sans:index=0:..."    (per user)
//     "a.ttf" 0 "Sans:index=0:..."                                 (per directory)
//
// Inside a string a backslash precedes every double quote and backslash.
// A directory's file names its entries relative to the directory; a name
// that begins with "/" is a full name (a file outside the directory, which
// scanning itself never records) and is read back as it stands.
// Readers stop at the first record they cannot read completely and keep
// what came before, so a truncated or damaged file only loses records.  A
// number too large for its field (a face index beyond an int, a time beyond
// a time_t) makes its record invalid rather than wrapping into a plausible
// entry, and so does a NUL byte inside a string, which no file name or font
// name can hold.
//
// A directory's file is written whole to a hidden temporary file beside it
// and renamed over the old one, so that a scan reading it meanwhile, or
// after a writer died, never takes half a directory for all of it.
//
// The per-user file is rewritten under the lock of ZtAtomic and moved into
// place by a rename, so that concurrent readers see the old file or the new
// one and never half of either, and a writer that loses the lock race just
// skips its save.  A process whose real and effective user ids differ never
// writes it: a set-user-id program must not leave files in the invoking
// user's home that belong to someone else.
#include "ztint.hh"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt {
namespace {

constexpr char kCacheDirMarker[] = ".dir";
constexpr std::size_t kCacheStringSize = 8192;

// A string being read from a cache file: it starts in 8192 bytes of its own
// and doubles on the heap whenever it is full, so a name of any length fits.
struct CacheString {
  char local[kCacheStringSize];
  char* buf = local;
  std::size_t size = kCacheStringSize;
  std::size_t len = 0;

  CacheString() = default;
  CacheString(const CacheString&) = delete;
  CacheString& operator=(const CacheString&) = delete;
  ~CacheString() {
    if (buf != local) Free(buf);
  }

  bool Append(char c) {
    if (len == size) {
      if (size > std::numeric_limits<std::size_t>::max() / 2) return false;
      std::size_t grown_size = size * 2;
      char* grown = static_cast<char*>(buf == local ? Malloc(grown_size) : Realloc(buf, grown_size));
      if (!grown) return false;
      if (buf == local) std::memcpy(grown, local, len);
      buf = grown;
      size = grown_size;
    }
    buf[len++] = c;
    return true;
  }
  bool Append(const char* s) {
    while (*s)
      if (!Append(*s++)) return false;
    return true;
  }
  // The bytes collected, NUL-terminated; null when memory ran out.
  const char* Finish() { return Append('\0') ? buf : nullptr; }
};

// Outcome of reading one field.
enum class CacheRead {
  kOk,        // the field was read
  kEnd,       // end of file, or a field that cannot be read: the record is incomplete
  kNoMemory,  // the string buffer could not grow
};

// Stdio is used from one thread only (the library has no threads), so the
// unlocked byte reader saves a lock per byte of what can be megabytes.
inline int ZtFileCacheGetc(FILE* f) { return getc_unlocked(f); }

inline bool ZtFileCacheIsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads a quoted string into s: every byte up to the next double quote is
// skipped, then bytes are collected up to a double quote that is not
// escaped; a backslash makes the byte after it literal.  End of file inside
// a string, or a NUL in it, leaves the record incomplete.
CacheRead ZtFileCacheReadString(FILE* f, CacheString* s, const char** out) {
  s->len = 0;
  int c;
  while ((c = ZtFileCacheGetc(f)) != '"')
    if (c == EOF) return CacheRead::kEnd;
  for (;;) {
    c = ZtFileCacheGetc(f);
    if (c == '"') break;
    if (c == '\\') c = ZtFileCacheGetc(f);
    if (c == EOF || c == '\0') return CacheRead::kEnd;
    if (!s->Append(static_cast<char>(c))) return CacheRead::kNoMemory;
  }
  *out = s->Finish();
  return *out ? CacheRead::kOk : CacheRead::kNoMemory;
}

// Reads an unsigned decimal: white space is skipped, then at least one
// digit up to white space (consumed) or the end of the file.  Any other
// byte, or a value beyond an unsigned long, leaves the record incomplete.
CacheRead ZtFileCacheReadUlong(FILE* f, unsigned long* out) {
  int c;
  while (ZtFileCacheIsSpace(c = ZtFileCacheGetc(f))) {
  }
  if (c < '0' || c > '9') return CacheRead::kEnd;
  unsigned long v = 0;
  constexpr unsigned long kMax = std::numeric_limits<unsigned long>::max();
  for (; c >= '0' && c <= '9'; c = ZtFileCacheGetc(f)) {
    unsigned long digit = static_cast<unsigned long>(c - '0');
    if (v > (kMax - digit) / 10) return CacheRead::kEnd;
    v = v * 10 + digit;
  }
  if (c != EOF && !ZtFileCacheIsSpace(c)) return CacheRead::kEnd;
  *out = v;
  return CacheRead::kOk;
}

// A face index: an unsigned decimal that fits an int.
CacheRead ZtFileCacheReadInt(FILE* f, int* out) {
  unsigned long v;
  CacheRead r = ZtFileCacheReadUlong(f, &v);
  if (r != CacheRead::kOk) return r;
  if (v > static_cast<unsigned long>(INT_MAX)) return CacheRead::kEnd;
  *out = static_cast<int>(v);
  return CacheRead::kOk;
}

// A modification time in seconds: an unsigned decimal that fits a time_t.
CacheRead ZtFileCacheReadTime(FILE* f, time_t* out) {
  unsigned long v;
  CacheRead r = ZtFileCacheReadUlong(f, &v);
  if (r != CacheRead::kOk) return r;
  if (v > static_cast<unsigned long>(std::numeric_limits<time_t>::max())) return CacheRead::kEnd;
  *out = static_cast<time_t>(v);
  return CacheRead::kOk;
}

// Writes s quoted, with a backslash before every double quote and
// backslash; false when a byte cannot be written.
bool ZtFileCacheWriteString(FILE* f, const char* s) {
  if (std::putc('"', f) == EOF) return false;
  for (; *s; s++) {
    if ((*s == '"' || *s == '\\') && std::putc('\\', f) == EOF) return false;
    if (std::putc(*s, f) == EOF) return false;
  }
  return std::putc('"', f) != EOF;
}

bool ZtFileCacheWriteUlong(FILE* f, unsigned long v) { return std::fprintf(f, "%lu", v) > 0; }

// Negative numbers have no written form; refusing them keeps every written
// record readable.
bool ZtFileCacheWriteInt(FILE* f, int i) {
  return i >= 0 && ZtFileCacheWriteUlong(f, static_cast<unsigned long>(i));
}

bool ZtFileCacheWriteTime(FILE* f, time_t t) {
  return t >= 0 && ZtFileCacheWriteUlong(f, static_cast<unsigned long>(t));
}

inline bool ZtFileCacheWriteSep(FILE* f, char c) { return std::putc(c, f) != EOF; }

uint32_t ZtFileCacheHash(const char* s) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++) h = (h << 1) ^ *p;
  return h;
}

// The name under which a directory cache file records file: the part
// behind the cache file's directory (everything up to its last "/") when
// file lies below it, otherwise file itself.  A remainder that starts with
// "/" (file was named through a doubled slash) is written in full too, since
// the reader takes a leading "/" as a full name.
const char* ZtFileBaseName(const char* cacheFile, const char* file) {
  const char* slash = std::strrchr(cacheFile, '/');
  if (!slash) return file;
  std::size_t prefix = static_cast<std::size_t>(slash - cacheFile) + 1;
  if (std::strncmp(cacheFile, file, prefix) != 0 || file[prefix] == '/') return file;
  return file + prefix;
}

// Whether a subdirectory named in a directory cache file may be scanned:
// an empty name, or one with an empty, "." or ".." component, would send
// the scan back into this directory or above it, round and round.
bool ZtFileCacheSubdirOk(const char* name) {
  const char* p = name[0] == '/' ? name + 1 : name;  // a full name
  for (;;) {
    const char* end = std::strchr(p, '/');
    std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!end) return true;
    p = end + 1;
  }
}

bool ZtFileCacheMatch(const ZtFileCacheEnt* e, uint32_t hash, const char* file) {
  return e->hash == hash && std::strcmp(e->file, file) == 0;
}

ZtBool ZtFileCacheAdd(ZtFileCache* cache, const char* file, int id, time_t time, const char* name,
                      ZtBool replace) {
  if (ZtDebug() & ZT_DBG_CACHE)
    std::printf("%s face %s/%d as %s\n", replace ? "Replace" : "Add", file, id, name);
  uint32_t hash = ZtFileCacheHash(file);
  ZtFileCacheEnt** prev = &cache->ents[hash % kFileCacheBuckets];
  for (; *prev; prev = &(*prev)->next)
    if ((*prev)->id == id && ZtFileCacheMatch(*prev, hash, file)) break;
  if (*prev && !replace) return ZtFalse;

  // The new entry is made before the old one goes, so that running out of
  // memory leaves the cache as it was.
  std::size_t file_len = std::strlen(file) + 1, name_len = std::strlen(name) + 1;
  auto* e = static_cast<ZtFileCacheEnt*>(Malloc(sizeof(ZtFileCacheEnt) + file_len + name_len));
  if (!e) return ZtFalse;
  e->hash = hash;
  e->file = reinterpret_cast<char*>(e + 1);
  std::memcpy(e->file, file, file_len);
  e->id = id;
  e->time = time;
  e->name = e->file + file_len;
  std::memcpy(e->name, name, name_len);
  e->referenced = replace;
  e->next = nullptr;
  if (ZtFileCacheEnt* old = *prev) {
    e->next = old->next;
    if (old->referenced) cache->referenced--;
    cache->entries--;
    Free(old);
  }
  *prev = e;
  cache->entries++;
  if (e->referenced) cache->referenced++;
  return ZtTrue;
}

// Writes one entry of the per-user file.
bool ZtFileCacheWriteEntry(FILE* f, const ZtFileCacheEnt* e) {
  return ZtFileCacheWriteString(f, e->file) && ZtFileCacheWriteSep(f, ' ') &&
         ZtFileCacheWriteInt(f, e->id) && ZtFileCacheWriteSep(f, ' ') &&
         ZtFileCacheWriteTime(f, e->time) && ZtFileCacheWriteSep(f, ' ') &&
         ZtFileCacheWriteString(f, e->name) && ZtFileCacheWriteSep(f, '\n');
}

// Writes one record of a directory cache file.
bool ZtFileCacheWriteDirRecord(FILE* f, const char* name, int id, const char* font) {
  return ZtFileCacheWriteString(f, name) && ZtFileCacheWriteSep(f, ' ') &&
         ZtFileCacheWriteInt(f, id) && ZtFileCacheWriteSep(f, ' ') &&
         ZtFileCacheWriteString(f, font) && ZtFileCacheWriteSep(f, '\n');
}

// Adds the font of one directory cache record to set, its file named full.
bool ZtFileCacheAddFont(ZtFontSet* set, const char* font, const char* full) {
  ZtPattern* p = ZtNameParse(font);
  if (!p) return false;
  // The record's own file name is the font's file; a "file" property
  // smuggled into the name text must not redirect it elsewhere.
  ZtPatternDel(p, kObjFile);
  if (!ZtPatternAddString(p, kObjFile, full) || !ZtFontSetAdd(set, p)) {
    ZtPatternDestroy(p);
    return false;
  }
  return true;
}

// Writes the records of a directory cache file: its subdirectories, then
// its fonts.  A font without a file name or an integer face index cannot be
// recorded, and makes the whole write fail.
bool ZtFileCacheWriteDirRecords(FILE* out, const ZtFontSet* set, const ZtStrSet* dirs, const char* cacheFile) {
  for (int i = 0; dirs && i < dirs->num; i++)
    if (!ZtFileCacheWriteDirRecord(out, ZtFileBaseName(cacheFile, dirs->strs[i]), 0, kCacheDirMarker))
      return false;
  for (int i = 0; set && i < set->nfont; i++) {
    const ZtPattern* font = set->fonts[i];
    const char* file;
    ZtValue index;
    if (ZtPatternGetString(font, kObjFile, 0, &file) != ZtResultMatch ||
        ZtPatternGet(font, kObjIndex, 0, &index) != ZtResultMatch || index.type != ZtTypeInteger)
      return false;
    char* name = ZtNameUnparse(font);
    if (!name) return false;
    const char* base = ZtFileBaseName(cacheFile, file);
    if (ZtDebug() & ZT_DBG_CACHEV) std::printf(" write file \"%s\"\n", base);
    const bool ok = ZtFileCacheWriteDirRecord(out, base, index.u.intValue, name);
    std::free(name);
    if (!ok) return false;
  }
  return true;
}

// How opening the temporary file of a directory cache went.
enum class CacheDirOpen { kOk, kReadOnlyDir, kFailed, kNoMemory };

// The temporary file a directory's new cache is written to before it is
// renamed over the old one, so that a reader sees the old file or the new
// one and never half of either, and a writer that dies leaves the old file
// as it was.  Its name is hidden (directory scans skip it): "." and the
// cache file's name, "-", the writer's process id and a number.  The writer
// holds an exclusive flock on it for as long as it has that name; the
// kernel drops the lock of a process that dies, so a temporary file that
// can be locked is a dead writer's, and the next writer removes it.
struct CacheDirTmp {
  CacheString path;     // the temporary file's full name
  std::size_t stem = 0;  // length of its name up to and including the "-"
  FILE* f = nullptr;
  bool named = false;  // the file still has that name: remove it on failure

  CacheDirTmp() = default;
  CacheDirTmp(const CacheDirTmp&) = delete;
  CacheDirTmp& operator=(const CacheDirTmp&) = delete;
  ~CacheDirTmp() {
    if (named) unlink(path.buf);
    if (f) std::fclose(f);
  }

  CacheDirOpen Open(const char* cacheFile) {
    const char* slash = std::strrchr(cacheFile, '/');
    const std::size_t dir_len = slash ? static_cast<std::size_t>(slash - cacheFile) + 1 : 0;
    path.len = 0;
    for (std::size_t i = 0; i < dir_len; i++)
      if (!path.Append(cacheFile[i])) return CacheDirOpen::kNoMemory;
    if (!path.Append('.') || !path.Append(cacheFile + dir_len) || !path.Append('-'))
      return CacheDirOpen::kNoMemory;
    stem = path.len;
    if (!SweepDead(dir_len)) return CacheDirOpen::kNoMemory;

    char number[48];
    for (unsigned n = 0; n < 100; n++) {
      std::snprintf(number, sizeof number, "%ld-%u", static_cast<long>(getpid()), n);
      path.len = stem;
      if (!path.Append(number) || !path.Finish()) return CacheDirOpen::kNoMemory;
      // Mode 0666 under the umask, as the cache file had when it was
      // written in place: every user's scans read it.
      const int fd = open(path.buf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return errno == EACCES || errno == EPERM || errno == EROFS ? CacheDirOpen::kReadOnlyDir
                                                                   : CacheDirOpen::kFailed;
      }
      named = true;
      f = fdopen(fd, "w");
      if (!f) {
        close(fd);
        return CacheDirOpen::kFailed;
      }
      // Where the file system has no locks the file goes unlocked: other
      // writers cannot lock it either, so they leave it alone.
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      // A writer sweeping at this moment may have opened the file before
      // the lock was taken and removed it; then the name is given up.
      if (StillNamed(fd)) return CacheDirOpen::kOk;
      named = false;
      std::fclose(f);
      f = nullptr;
    }
    return CacheDirOpen::kFailed;
  }

  bool RenameTo(const char* cacheFile) {
    if (std::rename(path.buf, cacheFile) != 0) return false;
    named = false;
    return true;
  }

 private:
  bool StillNamed(int fd) const {
    struct stat by_fd, by_name;
    return fstat(fd, &by_fd) == 0 && lstat(path.buf, &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
           by_fd.st_ino == by_name.st_ino;
  }

  // Whether s is what a writer puts behind the stem: "<pid>-<number>".
  static bool IsWriterNumber(const char* s) {
    int parts = 0;
    for (;;) {
      if (*s < '0' || *s > '9') return false;
      while (*s >= '0' && *s <= '9') s++;
      parts++;
      if (*s == '\0') return parts == 2;
      if (*s++ != '-' || parts == 2) return false;
    }
  }

  // Removes the temporary files of writers that died before their rename.
  // Only exhausted memory is a failure: a file that cannot be looked at is
  // left where it is.
  bool SweepDead(std::size_t dir_len) {
    const char* dir = ".";
    CacheString dir_name;
    if (dir_len) {
      for (std::size_t i = 0; i < dir_len; i++)
        if (!dir_name.Append(path.buf[i])) return false;
      if (!(dir = dir_name.Finish())) return false;
    }
    DIR* d = opendir(dir);
    if (!d) return true;
    bool ok = true;
    const std::size_t stem_name_len = stem - dir_len;
    while (const dirent* e = readdir(d)) {
      // (path.buf may move as it grows; its first stem bytes stay.)
      if (std::strncmp(e->d_name, path.buf + dir_len, stem_name_len) != 0 ||
          !IsWriterNumber(e->d_name + stem_name_len))
        continue;
      path.len = stem;
      if (!path.Append(e->d_name + stem_name_len) || !path.Finish()) {
        ok = false;
        break;
      }
      const int fd = open(path.buf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st;
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd))
        unlink(path.buf);
      close(fd);
    }
    closedir(d);
    path.len = stem;
    return ok;
  }
};

// The cache file written under its own name, for a directory in which no
// new file can be made but whose cache file may be written: a reader may
// see part of it, and a failed write removes it where it can.
ZtBool ZtFileCacheWriteDirInPlace(const ZtFontSet* set, const ZtStrSet* dirs, const char* cacheFile) {
  const int debug = ZtDebug();
  FILE* out = std::fopen(cacheFile, "w");
  if (!out) {
    if (debug & ZT_DBG_CACHE) std::printf(" can't create \"%s\"\n", cacheFile);
    return ZtFalse;
  }
  bool ok = ZtFileCacheWriteDirRecords(out, set, dirs, cacheFile);
  // The file must not look older than the directory entry its creation
  // made: an empty cache (nothing flushed) would otherwise keep its
  // creation time, which can fall a clock tick before the directory's.
  if (std::fflush(out) != 0 || futimens(fileno(out), nullptr) != 0) ok = false;
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    // A partial file would pass for the whole directory.
    unlink(cacheFile);
    return ZtFalse;
  }
  if (debug & ZT_DBG_CACHE) std::printf(" cache written\n");
  return ZtTrue;
}

// Closes a stream on every way out of a function.
struct CacheFileCloser {
  FILE* f;
  ~CacheFileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace
}  // namespace zt

using namespace zt;

extern "C" ZtFileCache* ZtFileCacheCreate(void) {
  auto* cache = static_cast<ZtFileCache*>(Malloc(sizeof(ZtFileCache)));
  if (!cache) return nullptr;
  for (ZtFileCacheEnt*& head : cache->ents) head = nullptr;
  cache->updated = ZtFalse;
  cache->entries = 0;
  cache->referenced = 0;
  return cache;
}

extern "C" void ZtFileCacheForget(ZtFileCache* cache, const char* file) {
  uint32_t hash = ZtFileCacheHash(file);
  for (ZtFileCacheEnt** prev = &cache->ents[hash % kFileCacheBuckets]; *prev;) {
    ZtFileCacheEnt* e = *prev;
    if (!ZtFileCacheMatch(e, hash, file)) {
      prev = &e->next;
      continue;
    }
    *prev = e->next;
    if (e->referenced) cache->referenced--;
    cache->entries--;
    cache->updated = ZtTrue;  // the file must be written without them
    Free(e);
  }
}

extern "C" void ZtFileCacheDestroy(ZtFileCache* cache) {
  if (!cache) return;
  for (ZtFileCacheEnt* e : cache->ents) {
    while (e) {
      ZtFileCacheEnt* next = e->next;
      Free(e);
      e = next;
    }
  }
  Free(cache);
}

extern "C" const char* ZtFileCacheFind(ZtFileCache* cache, const char* file, int id, int* count) {
  uint32_t hash = ZtFileCacheHash(file);
  ZtFileCacheEnt* match = nullptr;
  int max_id = -1;
  for (ZtFileCacheEnt* e = cache->ents[hash % kFileCacheBuckets]; e; e = e->next) {
    if (!ZtFileCacheMatch(e, hash, file)) continue;
    if (e->id > max_id) max_id = e->id;
    if (e->id != id) continue;
    struct stat st;
    if (stat(file, &st) != 0) {
      if (ZtDebug() & ZT_DBG_CACHE) std::printf(" file missing\n");
      return nullptr;
    }
    if (st.st_mtime != e->time) {
      if (ZtDebug() & ZT_DBG_CACHE)
        std::printf(" timestamp mismatch (was %lld is %lld)\n", static_cast<long long>(e->time),
                    static_cast<long long>(st.st_mtime));
      return nullptr;
    }
    if (!e->referenced) {
      e->referenced = ZtTrue;
      cache->referenced++;
    }
    match = e;
  }
  if (!match) return nullptr;
  if (count) *count = max_id + 1;
  return match->name;
}

extern "C" void ZtFileCacheLoad(ZtFileCache* cache, const char* cacheFile) {
  CacheFileCloser in{std::fopen(cacheFile, "r")};
  if (!in.f) return;
  cache->updated = ZtFalse;
  CacheString file_buf, name_buf;
  for (;;) {
    const char *file, *name;
    int id;
    time_t time;
    if (ZtFileCacheReadString(in.f, &file_buf, &file) != CacheRead::kOk ||
        ZtFileCacheReadInt(in.f, &id) != CacheRead::kOk ||
        ZtFileCacheReadTime(in.f, &time) != CacheRead::kOk ||
        ZtFileCacheReadString(in.f, &name_buf, &name) != CacheRead::kOk)
      break;
    // The first record for a file and face wins; later ones are refused.
    ZtFileCacheAdd(cache, file, id, time, name, ZtFalse);
  }
}

extern "C" ZtBool ZtFileCacheUpdate(ZtFileCache* cache, const char* file, int id, const char* name) {
  struct stat st;
  if (stat(file, &st) != 0) return ZtFalse;
  if (!ZtFileCacheAdd(cache, file, id, st.st_mtime, name, ZtTrue)) return ZtFalse;
  cache->updated = ZtTrue;
  return ZtTrue;
}

extern "C" ZtBool ZtFileCacheSave(ZtFileCache* cache, const char* cacheFile) {
  if (!cache->updated && cache->referenced == cache->entries) return ZtTrue;
  if (getuid() != geteuid()) return ZtFalse;

  ZtAtomic* atomic = ZtAtomicCreate(cacheFile);
  if (!atomic) return ZtFalse;
  if (!ZtAtomicLock(atomic)) {
    ZtAtomicDestroy(atomic);
    return ZtFalse;
  }
  FILE* out = std::fopen(ZtAtomicNewFile(atomic), "w");
  bool ok = out != nullptr;
  for (int b = 0; ok && b < kFileCacheBuckets; b++) {
    for (const ZtFileCacheEnt* e = cache->ents[b]; ok && e; e = e->next) {
      // Entries not used in this run are dropped.  A negative face index
      // or a time before 1970 has no written form: such a face is simply
      // queried again next time.
      if (!e->referenced || e->id < 0 || e->time < 0) continue;
      ok = ZtFileCacheWriteEntry(out, e);
    }
  }
  if (out && std::fclose(out) != 0) ok = false;
  if (ok) ok = ZtAtomicReplaceOrig(atomic);
  if (!ok) ZtAtomicDeleteNew(atomic);
  ZtAtomicUnlock(atomic);
  ZtAtomicDestroy(atomic);
  if (!ok) return ZtFalse;
  cache->updated = ZtFalse;
  return ZtTrue;
}

extern "C" ZtBool ZtFileCacheValid(const char* cacheFile) {
  char* dir = ZtStrDirname(cacheFile);
  if (!dir) return ZtFalse;
  struct stat dir_st, file_st;
  bool ok = stat(dir, &dir_st) == 0 && stat(cacheFile, &file_st) == 0;
  ZtStrFree(dir);
  if (!ok) return ZtFalse;
  // Full timestamp precision: a file added to the directory in the same
  // second after the cache was written must still make the cache stale.
  if (dir_st.st_mtim.tv_sec != file_st.st_mtim.tv_sec)
    return dir_st.st_mtim.tv_sec < file_st.st_mtim.tv_sec ? ZtTrue : ZtFalse;
  return dir_st.st_mtim.tv_nsec <= file_st.st_mtim.tv_nsec ? ZtTrue : ZtFalse;
}

extern "C" ZtBool ZtFileCacheReadDir(ZtFontSet* set, ZtStrSet* dirs, const char* cacheFile) {
  const int debug = ZtDebug();
  if (debug & ZT_DBG_CACHE) std::printf("ZtFileCacheReadDir cache_file \"%s\"\n", cacheFile);
  CacheFileCloser in{std::fopen(cacheFile, "r")};
  if (!in.f) {
    if (debug & ZT_DBG_CACHE) std::printf(" no cache file\n");
    return ZtFalse;
  }
  if (!ZtFileCacheValid(cacheFile)) {
    if (debug & ZT_DBG_CACHE) std::printf(" cache file older than directory\n");
    return ZtFalse;
  }
  const char* slash = std::strrchr(cacheFile, '/');
  if (!slash) return ZtFalse;
  const std::size_t prefix_len = static_cast<std::size_t>(slash - cacheFile) + 1;

  CacheString name_buf, font_buf, full_buf;
  for (;;) {
    const char *name, *font;
    int id;
    CacheRead r = ZtFileCacheReadString(in.f, &name_buf, &name);
    if (r == CacheRead::kOk) r = ZtFileCacheReadInt(in.f, &id);
    if (r == CacheRead::kOk) r = ZtFileCacheReadString(in.f, &font_buf, &font);
    if (r == CacheRead::kNoMemory) return ZtFalse;
    if (r == CacheRead::kEnd) break;

    // A leading "/" marks a full name: the writer keeps files outside the
    // directory that way.
    full_buf.len = 0;
    for (std::size_t i = 0; name[0] != '/' && i < prefix_len; i++)
      if (!full_buf.Append(cacheFile[i])) return ZtFalse;
    const char* full = full_buf.Append(name) ? full_buf.Finish() : nullptr;
    if (!full) return ZtFalse;

    if (std::strcmp(font, kCacheDirMarker) == 0) {
      if (!ZtFileCacheSubdirOk(name)) continue;
      if (debug & ZT_DBG_CACHEV) std::printf(" dir cache dir \"%s\"\n", full);
      if (!dirs || !ZtStrSetAdd(dirs, full)) return ZtFalse;
      continue;
    }
    if (debug & ZT_DBG_CACHEV) std::printf(" dir cache file \"%s\"\n", name);
    if (!set || !ZtFileCacheAddFont(set, font, full)) return ZtFalse;
  }
  if (debug & ZT_DBG_CACHE) std::printf(" cache loaded\n");
  return ZtTrue;
}

extern "C" ZtBool ZtFileCacheWriteDir(const ZtFontSet* set, ZtStrSet* dirs, const char* cacheFile) {
  const int debug = ZtDebug();
  if (debug & ZT_DBG_CACHE) std::printf("ZtFileCacheWriteDir cache_file \"%s\"\n", cacheFile);
  CacheDirTmp tmp;
  const CacheDirOpen opened = tmp.Open(cacheFile);
  if (opened == CacheDirOpen::kNoMemory) return ZtFalse;
  if (opened == CacheDirOpen::kReadOnlyDir) return ZtFileCacheWriteDirInPlace(set, dirs, cacheFile);
  if (opened == CacheDirOpen::kFailed) {
    if (debug & ZT_DBG_CACHE) std::printf(" can't create \"%s\"\n", cacheFile);
    return ZtFalse;
  }
  // Whole on disk before it takes the name: a crash right after the rename
  // must not leave a short file that passes for the directory.
  bool ok = ZtFileCacheWriteDirRecords(tmp.f, set, dirs, cacheFile) && std::fflush(tmp.f) == 0 &&
            fsync(fileno(tmp.f)) == 0;
  if (ok && globals.test_dir_cache_before_rename) globals.test_dir_cache_before_rename();
  ok = ok && tmp.RenameTo(cacheFile);
  // The rename made the directory newer than the file; the file's time is
  // set after it so that the cache is valid from the first moment.
  if (ok && futimens(fileno(tmp.f), nullptr) != 0) ok = false;
  if (!ok) return ZtFalse;
  if (debug & ZT_DBG_CACHE) std::printf(" cache written\n");
  return ZtTrue;
}
