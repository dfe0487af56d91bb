// The configuration object: the record that decides which fonts a program
// sees and how its requests are rewritten, the search for configuration
// files, the up-to-date test behind automatic rescanning, and which
// configuration is current.
//
// A configuration is filled by the configuration file reader (or by direct
// calls), given its system fonts by ZtConfigBuildFonts, and then made
// current, after which the library owns it until another one replaces it.
// Everything it holds is its own: the string sets, the cache name, the
// blanks, both rule lists and both font sets go when it goes.
//
// Building the system fonts walks the font directories, together with the
// subdirectories that the scans report on the way, through the per-user
// file cache, which is written back afterwards.  Application fonts are
// scanned the same way but without a file cache.  Both walks scan each
// directory once, known by device and inode, so that a symbolic link back
// up a tree cannot bring its fonts in again under longer names.
//
// Configuration files are found along a search path: the elements of
// ZENOTYPE_PATH, then the fixed configuration directory chosen when the
// library is built (ZT_CONFIG_DIR).  A name is accepted when the file passes
// the read-access test, so an unreadable file is as good as a missing one.
#include "ztint.hh"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ZT_CONFIG_DIR
#error "ZT_CONFIG_DIR names the fixed configuration directory; the build sets it"
#endif

namespace zt {
namespace {

constexpr char kConfigDir[] = ZT_CONFIG_DIR;
constexpr char kDefaultConfigFile[] = "fonts.conf";
constexpr char kDefaultCache[] = "~/.fonts.cache";
constexpr int kDefaultRescanInterval = 30;

// The configuration a call works on: the one given, or the current one.
ZtConfig* ztcfg_resolve(ZtConfig* config) { return config ? config : ZtConfigGetCurrent(); }

bool ztcfg_valid_set(ZtSetName set) { return set == ZtSetSystem || set == ZtSetApplication; }

// A copy of n bytes of s and a NUL, released by ZtStrFree and charged to
// the "string" row as the string functions charge theirs; null when memory
// runs out.
char* ztcfg_copy(const char* s, std::size_t n) {
  char* r = static_cast<char*>(Malloc(n + 1));
  if (!r) return nullptr;
  ZtMemAlloc(ZT_MEM_STRING, MemSize(n + 1));
  std::memcpy(r, s, n);
  r[n] = '\0';
  return r;
}

// Joins dir and file with one "/" unless dir is empty or already ends in
// one, or file starts with one.  *found receives the joined name (caller
// owns it, ZtStrFree) when it passes the read-access test, null otherwise;
// false when memory runs out, so that a lookup along the path stops there
// instead of settling for a later directory.
bool ztcfg_file_exists(const char* dir, const char* file, char** found) {
  *found = nullptr;
  if (!dir) dir = "";
  const std::size_t ndir = std::strlen(dir), nfile = std::strlen(file);
  const bool slash = !(ndir && dir[ndir - 1] == '/') && file[0] != '/';
  char* path = static_cast<char*>(Malloc(ndir + nfile + 2));
  if (!path) return false;
  std::memcpy(path, dir, ndir);
  std::size_t n = ndir;
  if (slash) path[n++] = '/';
  std::memcpy(path + n, file, nfile + 1);
  if (access(path, R_OK) != 0) {
    Free(path);
    return true;
  }
  ZtMemAlloc(ZT_MEM_STRING, MemSize(n + nfile + 1));
  *found = path;
  return true;
}

// The latest modification time of the files named in set (0 when none can
// be read); false when the set cannot be walked for lack of memory.
bool ztcfg_newest_file(ZtStrSet* set, std::time_t* newest) {
  ZtStrList* list = ZtStrListCreate(set);
  if (!list) return false;
  *newest = 0;
  struct stat st;
  while (const char* name = ZtStrListNext(list))
    if (stat(name, &st) == 0 && st.st_mtime > *newest) *newest = st.st_mtime;
  ZtStrListDone(list);
  return true;
}

ZtStrList* ztcfg_list(ZtConfig* config, ZtStrSet* ZtConfig::*member) {
  config = ztcfg_resolve(config);
  return config ? ZtStrListCreate(config->*member) : nullptr;
}

// The directories one walk has scanned, by device and inode, so that a
// symbolic link back up the tree (or a second name for a directory) cannot
// make the walk scan the same fonts again under ever longer names.
class ztcfg_seen {
 public:
  ztcfg_seen() = default;
  ztcfg_seen(const ztcfg_seen&) = delete;
  ztcfg_seen& operator=(const ztcfg_seen&) = delete;
  ~ztcfg_seen() { Free(ids_); }

  // Whether dir is to be scanned: the first time a directory is met, or
  // when its status cannot be read (scanning decides what a missing
  // directory means); false when met before or when memory runs out.
  bool first_visit(const char* dir) {
    struct stat st;
    if (stat(dir, &st) != 0) return true;
    for (int i = 0; i < n_; i++)
      if (ids_[i].dev == st.st_dev && ids_[i].ino == st.st_ino) return false;
    if (n_ == size_) {
      const int size = size_ ? size_ * 2 : 16;
      auto* ids = static_cast<Id*>(Realloc(ids_, static_cast<std::size_t>(size) * sizeof(Id)));
      if (!ids) return false;
      ids_ = ids;
      size_ = size;
    }
    ids_[n_++] = {st.st_dev, st.st_ino};
    return true;
  }

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
  };
  Id* ids_ = nullptr;
  int n_ = 0;
  int size_ = 0;
};

// The application font set of config, made and installed empty when there
// is none; null when memory runs out.
ZtFontSet* ztcfg_app_fonts(ZtConfig* config) {
  ZtFontSet* fonts = config->fonts[ZtSetApplication];
  if (!fonts && (fonts = ZtFontSetCreate())) ZtConfigSetFonts(config, fonts, ZtSetApplication);
  return fonts;
}

// Scans a file or a directory into the application font set without a file
// cache, then, depth first, every directory the scan reports.  The result
// is that of the first scan; those of the directories below are ignored.
bool ztcfg_app_add(ZtConfig* config, const char* path, bool is_dir, ztcfg_seen* seen) {
  ZtStrSet* subdirs = ZtStrSetCreate();
  if (!subdirs) return false;
  ZtFontSet* fonts = ztcfg_app_fonts(config);
  const bool ok = fonts && (is_dir ? ZtDirScan(fonts, subdirs, nullptr, config->blanks, path, ZtFalse)
                                   : ZtFileScan(fonts, subdirs, nullptr, config->blanks, path, ZtFalse));
  if (ok)
    for (int i = 0; i < subdirs->num; i++)
      if (seen->first_visit(subdirs->strs[i])) ztcfg_app_add(config, subdirs->strs[i], true, seen);
  ZtStrSetDestroy(subdirs);
  return ok;
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Life cycle -------------------------------------------------------

extern "C" ZtConfig* ZtConfigCreate(void) {
  auto* config = static_cast<ZtConfig*>(Malloc(sizeof(ZtConfig)));
  if (!config) return nullptr;
  std::memset(config, 0, sizeof *config);
  if (!(config->configDirs = ZtStrSetCreate()) || !(config->configFiles = ZtStrSetCreate()) ||
      !(config->fontDirs = ZtStrSetCreate()) || !ZtConfigSetCache(config, kDefaultCache)) {
    // Every member not yet made is null, which the releases ignore.
    ZtStrSetDestroy(config->fontDirs);
    ZtStrSetDestroy(config->configFiles);
    ZtStrSetDestroy(config->configDirs);
    Free(config);
    return nullptr;
  }
  config->rescanTime = std::time(nullptr);
  config->rescanInterval = kDefaultRescanInterval;
  return config;
}

extern "C" void ZtConfigDestroy(ZtConfig* config) {
  if (!config) return;
  if (config == globals.config) globals.config = nullptr;
  ZtStrSetDestroy(config->configDirs);
  ZtStrSetDestroy(config->fontDirs);
  ZtStrSetDestroy(config->configFiles);
  ZtStrFree(config->cache);
  ZtBlanksDestroy(config->blanks);
  ZtSubstDestroy(config->patternSubsts);
  ZtSubstDestroy(config->fontSubsts);
  for (ZtFontSet* fonts : config->fonts) ZtFontSetDestroy(fonts);
  Free(config);
}

// The first use of the current configuration starts the library.
extern "C" ZtConfig* ZtConfigGetCurrent(void) {
  if (!globals.config) ZtInit();
  return globals.config;
}

// Making current takes over the configuration; making the current one
// current again keeps it instead of destroying it first.
extern "C" ZtBool ZtConfigSetCurrent(ZtConfig* config) {
  if (!config) return ZtFalse;
  if (!config->fonts[ZtSetSystem] && !ZtConfigBuildFonts(config)) return ZtFalse;
  if (config == globals.config) return ZtTrue;
  ZtConfigDestroy(globals.config);
  globals.config = config;
  return ZtTrue;
}

// ---- Building the system fonts ----------------------------------------

// The walk reads the set's length at every step, so the subdirectories that
// scanning appends to fontDirs are walked too, after those already there.
// A directory that fails to scan does not stop the build.
extern "C" ZtBool ZtConfigBuildFonts(ZtConfig* config) {
  if (!config) return ZtFalse;
  ZtFontSet* fonts = ZtFontSetCreate();
  ZtFileCache* cache = fonts ? ZtFileCacheCreate() : nullptr;
  ZtStrList* dirs = cache ? ZtStrListCreate(config->fontDirs) : nullptr;
  if (!dirs) {
    ZtFileCacheDestroy(cache);
    ZtFontSetDestroy(fonts);
    return ZtFalse;
  }
  ZtFileCacheLoad(cache, config->cache);
  const bool debug = ZtDebug() & ZT_DBG_FONTSET;
  ztcfg_seen seen;
  while (const char* dir = ZtStrListNext(dirs)) {
    if (!seen.first_visit(dir)) continue;
    if (debug) std::printf("scan dir %s\n", dir);
    ZtDirScan(fonts, config->fontDirs, cache, config->blanks, dir, ZtFalse);
  }
  ZtStrListDone(dirs);
  if (debug) ZtFontSetPrint(fonts);
  ZtFileCacheSave(cache, config->cache);
  ZtFileCacheDestroy(cache);
  ZtConfigSetFonts(config, fonts, ZtSetSystem);
  return ZtTrue;
}

// ---- Up-to-date test --------------------------------------------------

// A directory's time moves when files are added to or removed from it, so
// the configuration directories stand for the fonts in them.
extern "C" ZtBool ZtConfigUptoDate(ZtConfig* config) {
  const std::time_t now = std::time(nullptr);
  config = ztcfg_resolve(config);
  if (!config) return ZtFalse;
  std::time_t files, dirs;
  if (!ztcfg_newest_file(config->configFiles, &files) || !ztcfg_newest_file(config->configDirs, &dirs))
    return ZtFalse;
  if (files > config->rescanTime || dirs > config->rescanTime) return ZtFalse;
  config->rescanTime = now;
  return ZtTrue;
}

// ---- Directories, files, cache name -----------------------------------

extern "C" ZtBool ZtConfigAddConfigDir(ZtConfig* config, const char* dir) {
  return config && dir ? ZtStrSetAddFilename(config->configDirs, dir) : ZtFalse;
}

extern "C" ZtBool ZtConfigAddFontDir(ZtConfig* config, const char* dir) {
  return config && dir ? ZtStrSetAddFilename(config->fontDirs, dir) : ZtFalse;
}

extern "C" ZtBool ZtConfigAddDir(ZtConfig* config, const char* dir) {
  return ZtConfigAddConfigDir(config, dir) && ZtConfigAddFontDir(config, dir);
}

extern "C" ZtStrList* ZtConfigGetConfigDirs(ZtConfig* config) {
  return ztcfg_list(config, &ZtConfig::configDirs);
}

extern "C" ZtStrList* ZtConfigGetFontDirs(ZtConfig* config) {
  return ztcfg_list(config, &ZtConfig::fontDirs);
}

extern "C" ZtBool ZtConfigAddConfigFile(ZtConfig* config, const char* name) {
  if (!config) return ZtFalse;
  char* file = ZtConfigFilename(name);
  if (!file) return ZtFalse;
  ZtBool ok = ZtStrSetAdd(config->configFiles, file);
  ZtStrFree(file);
  return ok;
}

extern "C" ZtStrList* ZtConfigGetConfigFiles(ZtConfig* config) {
  return ztcfg_list(config, &ZtConfig::configFiles);
}

extern "C" ZtBool ZtConfigSetCache(ZtConfig* config, const char* name) {
  if (!config) return ZtFalse;
  char* copy = ZtStrCopyFilename(name);
  if (!copy) return ZtFalse;
  ZtStrFree(config->cache);
  config->cache = copy;
  return ZtTrue;
}

extern "C" const char* ZtConfigGetCache(ZtConfig* config) {
  config = ztcfg_resolve(config);
  return config ? config->cache : nullptr;
}

// ---- Font sets, blanks, rescan interval --------------------------------

extern "C" ZtFontSet* ZtConfigGetFonts(ZtConfig* config, ZtSetName set) {
  config = ztcfg_resolve(config);
  return config && ztcfg_valid_set(set) ? config->fonts[set] : nullptr;
}

// Storing the set already held is a no-op: destroying it first would leave
// the configuration pointing at freed patterns.
extern "C" void ZtConfigSetFonts(ZtConfig* config, ZtFontSet* fonts, ZtSetName set) {
  if (!config || !ztcfg_valid_set(set)) {
    ZtFontSetDestroy(fonts);
    return;
  }
  if (config->fonts[set] == fonts) return;
  ZtFontSetDestroy(config->fonts[set]);
  config->fonts[set] = fonts;
}

extern "C" ZtBlanks* ZtConfigGetBlanks(ZtConfig* config) {
  config = ztcfg_resolve(config);
  return config ? config->blanks : nullptr;
}

extern "C" ZtBool ZtConfigAddBlank(ZtConfig* config, uint32_t ucs4) {
  if (!config) return ZtFalse;
  if (!config->blanks && !(config->blanks = ZtBlanksCreate())) return ZtFalse;
  return ZtBlanksAdd(config->blanks, ucs4);
}

extern "C" int ZtConfigGetRescanInverval(ZtConfig* config) {
  config = ztcfg_resolve(config);
  return config ? config->rescanInterval : 0;
}

extern "C" ZtBool ZtConfigSetRescanInverval(ZtConfig* config, int rescanInterval) {
  config = ztcfg_resolve(config);
  if (!config) return ZtFalse;
  config->rescanInterval = rescanInterval;
  return ZtTrue;
}

// ---- Application fonts ------------------------------------------------

extern "C" ZtBool ZtConfigAppFontAddFile(ZtConfig* config, const char* file) {
  config = ztcfg_resolve(config);
  if (!config || !file) return ZtFalse;
  ztcfg_seen seen;
  return ztcfg_app_add(config, file, false, &seen);
}

extern "C" ZtBool ZtConfigAppFontAddDir(ZtConfig* config, const char* dir) {
  config = ztcfg_resolve(config);
  if (!config || !dir) return ZtFalse;
  ztcfg_seen seen;
  if (!seen.first_visit(dir)) return ZtFalse;
  return ztcfg_app_add(config, dir, true, &seen);
}

// Null means the current configuration, as for the calls that add
// application fonts.
extern "C" void ZtConfigAppFontClear(ZtConfig* config) {
  config = ztcfg_resolve(config);
  if (config) ZtConfigSetFonts(config, nullptr, ZtSetApplication);
}

// ---- Finding configuration files --------------------------------------

// ZENOTYPE_PATH splits at every ":": an empty element between two colons
// (or before a leading one) is kept as "" and makes the name absolute, a
// trailing colon adds nothing.
extern "C" char** ZtConfigGetPath(void) {
  const char* env = std::getenv("ZENOTYPE_PATH");
  std::size_t slots = 2;  // the fixed directory and the terminator
  if (env)
    for (const char* e = env; *e; e++) slots += *e == ':';
  if (env && *env) slots++;
  auto** path = static_cast<char**>(Malloc(slots * sizeof(char*)));
  if (!path) return nullptr;
  std::size_t i = 0;
  path[i] = nullptr;
  for (const char* e = env; e && *e;) {
    const char* colon = std::strchr(e, ':');
    const std::size_t n = colon ? static_cast<std::size_t>(colon - e) : std::strlen(e);
    if (!(path[i] = ztcfg_copy(e, n))) {
      ZtConfigFreePath(path);
      return nullptr;
    }
    path[++i] = nullptr;
    e += colon ? n + 1 : n;
  }
  if (!(path[i] = ZtStrCopy(kConfigDir))) {
    ZtConfigFreePath(path);
    return nullptr;
  }
  path[++i] = nullptr;
  return path;
}

extern "C" void ZtConfigFreePath(char** path) {
  if (!path) return;
  for (char** p = path; *p; p++) ZtStrFree(*p);
  Free(path);
}

// An empty ZENOTYPE_FILE counts as unset: an empty name joined to a path
// directory would name the directory itself.
extern "C" char* ZtConfigFilename(const char* name) {
  if (!name || !*name) {
    name = std::getenv("ZENOTYPE_FILE");
    if (!name || !*name) name = kDefaultConfigFile;
  }
  char* file;
  if (name[0] == '/') {
    ztcfg_file_exists(nullptr, name, &file);
    return file;
  }
  if (name[0] == '~') {
    const char* home = std::getenv("HOME");
    if (!home) return nullptr;
    ztcfg_file_exists(home, name + 1, &file);
    return file;
  }
  char** path = ZtConfigGetPath();
  if (!path) return nullptr;
  file = nullptr;
  for (char** p = path; *p && !file; p++)
    if (!ztcfg_file_exists(*p, name, &file)) break;
  ZtConfigFreePath(path);
  return file;
}
