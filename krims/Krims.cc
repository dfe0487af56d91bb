// The public face of the resource locator: the search path and its walk,
// the directory scan, listing, enumeration, the keeping policy and the
// change check.
//
// Nothing is read until a list or enumerate call needs it.  The first call
// with a given pair of paths walks the directories and reads the database
// files' headers together with the sections the policy keeps; later calls
// with the same paths reuse what is known and reopen only the files that
// may hold unread entries of the requested type and name.  A call with other
// paths releases everything and starts afresh.
#include "Krimsint.hh"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace krims {

Globals globals;

namespace {

constexpr const char kMainFile[] = "Krims.upr";
constexpr const char kSuffix[] = ".upr";
constexpr const char kEnvironmentVariable[] = "KRIMSOURCEPATH";
constexpr int kPathBufferSize = 256;
// Growth of the type list of ListKrimsourceTypes.
constexpr int kTypesFirst = 15;
constexpr int kTypesStep = 5;

// Marks the locator busy for the length of a public call, so that a
// callback or warning handler that calls back in cannot pull the file list
// out from under the walk.  A call that enters starts with no allocation
// failure noted.
class KrimsBusy {
 public:
  KrimsBusy() : entered_(!globals.busy) {
    if (!entered_) return;
    globals.busy = true;
    globals.outOfMemory = false;
    globals.outOfMemoryReported = false;
  }
  ~KrimsBusy() {
    if (entered_) globals.busy = false;
  }
  KrimsBusy(const KrimsBusy&) = delete;
  KrimsBusy& operator=(const KrimsBusy&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

Stamp krims_directory_time(const char* directory) {
  Stamp s;
  struct stat st;
  if (::stat(directory, &st) != 0) return s;
  s.sec = static_cast<unsigned long>(st.st_mtim.tv_sec);
  s.nsec = static_cast<unsigned long>(st.st_mtim.tv_nsec);
  return s;
}

void krims_take_later(Stamp* acc, const Stamp& s) {
  if (StampLater(s, *acc)) *acc = s;
}

// Walks a path: each directory element is scanned (or, with timesOnly,
// only examined) and "::" brings in the default path unless this is the
// default path's own walk.
Stamp krims_walk_path(const char* path, const char* defaultPath, ReadProc proc, void* data,
                      bool isDefault, bool timesOnly) {
  Stamp latest;
  const char* p = path;
  if (*p == ':') ++p;
  std::size_t len = std::strlen(p);
  char local[kPathBufferSize];
  char* element = local;
  if (len >= sizeof local) element = Alloc(len + 1);
  if (!element) return latest;

  while (*p && !globals.outOfMemory) {
    int n = 0;
    while (*p && *p != ':') {
      if (*p == '\\') {
        ++p;
        if (!*p) break;
      }
      element[n++] = *p++;
    }
    element[n] = '\0';
    bool endedByColon = *p == ':';
    if (endedByColon) ++p;
    if (n > 0) {
      Stamp s = timesOnly ? krims_directory_time(element)
                          : ReadFilesInDirectory(element, n, proc, data);
      krims_take_later(&latest, s);
    } else if (endedByColon && !isDefault) {
      krims_take_later(&latest,
                       krims_walk_path(defaultPath, defaultPath, proc, data, true, timesOnly));
    }
  }
  if (element != local) Free(element);
  return latest;
}

bool krims_ends_with_suffix(const char* name) {
  std::size_t len = std::strlen(name);
  constexpr std::size_t suffixLen = sizeof kSuffix - 1;
  return len >= suffixLen && std::strcmp(name + len - suffixLen, kSuffix) == 0;
}

// The reading procedure and its data for the current policy; null for a
// policy value that reads nothing.
ReadProc krims_policy_proc(const char* resourceType, NameRequest* request, void** data) {
  switch (globals.currentPolicy) {
    case KrimsKeepRequested:
      *data = request;
      return ReadName;
    case KrimsKeepByType:
      *data = const_cast<char*>(resourceType);
      return ReadType;
    case KrimsKeepEverything:
      *data = nullptr;
      return ReadEverything;
    default:
      *data = nullptr;
      return nullptr;
  }
}

// Reopens known files that may hold unread entries of the request.
void krims_update_data(const char* resourceType, const char* resourceName, ReadProc proc,
                       void* data) {
  for (ResourceDirectory* dir = globals.resDir; dir && !globals.outOfMemory; dir = dir->next) {
    if (dir->endOfHeader == 0) continue;  // no sections in this file
    bool wanted = false;
    for (int i = 0; i < dir->typeCount && !wanted; ++i) {
      const ResourceType& t = dir->types[i];
      wanted = std::strcmp(t.name, resourceType) == 0 && !t.filled && t.sectionOffset != -1 &&
               (!resourceName || !LookupResourceInList(&t, resourceName));
    }
    if (!wanted) continue;
    std::FILE* file = OpenResourceFile(dir->fileName);
    if (!file) continue;
    if (std::fseek(file, dir->endOfHeader, SEEK_SET) != 0)
      KrimsFileWarningHandler(dir->fileName, "File changed during execution");
    else
      proc(file, dir, data);
    std::fclose(file);
  }
}

// Counts (and with non-null outputs, stores) the matching entries in memory.
int krims_find_data(const char* resourceType, const char* resourceName, char** names,
                    char** files) {
  int count = 0;
  for (ResourceDirectory* dir = globals.resDir; dir; dir = dir->next) {
    for (int i = 0; i < dir->typeCount; ++i) {
      const ResourceType& t = dir->types[i];
      if (std::strcmp(t.name, resourceType) != 0) continue;
      for (int j = 0; j < t.entryCount; ++j) {
        if (resourceName && std::strcmp(t.entries[j].name, resourceName) != 0) continue;
        if (names) {
          names[count] = t.entries[j].name;
          files[count] = t.entries[j].file;
        }
        ++count;
      }
    }
  }
  return count;
}

int krims_checksum(const char* s) {
  int sum = 0;
  for (; *s; ++s) sum += static_cast<signed char>(*s);
  return sum;
}

const char* krims_or_empty(const char* s) { return s ? s : ""; }

// Ends a public call that ran out of memory: it is reported (once), and
// when the call had started reading a new path, everything it read is
// released again, so that nothing half-read is kept and the next call reads
// the path afresh.  Storage handed out earlier is never released here: a
// call on the paths already read only adds whole sections, and a type whose
// read failed keeps what it had.
void krims_abandon(bool readingNewPath) {
  if (readingNewPath) FreeStorage(1);
  ReportOutOfMemory("");
}

void krims_free_saved_types() {
  Free(globals.currentResourceTypes);
  Free(globals.resourceTypeBuffer);
  globals.currentResourceTypes = nullptr;
  globals.resourceTypeBuffer = nullptr;
}

}  // namespace

bool StampLater(const Stamp& a, const Stamp& b) {
  return a.sec != b.sec ? a.sec > b.sec : a.nsec > b.nsec;
}

const char* GetPath() {
  Globals& g = globals;
  if (g.savedPathOverride && *g.savedPathOverride) return g.savedPathOverride;
  if (!g.environmentPath) {
    const char* env = std::getenv(kEnvironmentVariable);
    g.environmentPath = CopyString(env ? env : "::");  // tried again next time when null
  }
  return g.environmentPath;
}

Stamp ReadFilesInPath(const char* path, const char* defaultPath, ReadProc proc, void* data) {
  return krims_walk_path(path, defaultPath, proc, data, false, false);
}

Stamp MaxTimeInPath(const char* path, const char* defaultPath) {
  return krims_walk_path(path, defaultPath, nullptr, nullptr, false, true);
}

Stamp ReadFilesInDirectory(const char* directory, int directoryLength, ReadProc proc,
                           void* data) {
  Stamp time = krims_directory_time(directory);
  ResourceDirectory* main = ReadAndStoreFile(directory, kMainFile, directoryLength, proc, data);
  if ((main && main->exclusive) || globals.outOfMemory) return time;
  DIR* listing = ::opendir(directory);
  if (!listing) return time;
  while (struct dirent* entry = ::readdir(listing)) {
    if (globals.outOfMemory) break;
    if (!krims_ends_with_suffix(entry->d_name) || std::strcmp(entry->d_name, kMainFile) == 0)
      continue;
    ReadAndStoreFile(directory, entry->d_name, directoryLength, proc, data);
  }
  ::closedir(listing);
  return time;
}

int CheckSavedPaths(const char* pathOverride, const char* defaultPath) {
  const Globals& g = globals;
  if (!g.savedPathOverride || !g.savedDefaultPath) return 1;
  return std::strcmp(g.savedPathOverride, krims_or_empty(pathOverride)) != 0 ||
         std::strcmp(g.savedDefaultPath, krims_or_empty(defaultPath)) != 0;
}

int SetUpSavedPaths(const char* pathOverride, const char* defaultPath) {
  if (!CheckSavedPaths(pathOverride, defaultPath)) return 0;
  FreeStorage(1);
  char* savedOverride = CopyString(krims_or_empty(pathOverride));
  char* savedDefault = CopyString(krims_or_empty(defaultPath));
  if (!savedOverride || !savedDefault) {  // nothing saved: the next call tries again
    Free(savedOverride);
    Free(savedDefault);
    return 1;
  }
  globals.savedPathOverride = savedOverride;
  globals.savedDefaultPath = savedDefault;
  return 1;
}

void FreeStorage(int everything) {
  Globals& g = globals;
  for (ResourceDirectory* dir = g.resDir; dir; dir = dir->next) {
    for (int i = 0; i < dir->typeCount; ++i) {
      ResourceType* t = &dir->types[i];
      Free(t->entries);
      Free(t->nameBuffer);
      for (int j = 0; j < t->oldNameBufferCount; ++j) Free(t->oldNameBuffers[j]);
      Free(t->oldNameBuffers);
      t->entries = nullptr;
      t->nameBuffer = nullptr;
      t->oldNameBuffers = nullptr;
      t->entryCount = 0;
      t->oldNameBufferCount = 0;
      t->filled = 0;
    }
  }
  if (!everything) return;
  while (g.resDir) {
    ResourceDirectory* next = g.resDir->next;
    FreeResourceDirectory(g.resDir);
    g.resDir = next;
  }
  g.lastResDir = nullptr;
  Free(g.savedPathOverride);
  Free(g.savedDefaultPath);
  g.savedPathOverride = nullptr;
  g.savedDefaultPath = nullptr;
}

}  // namespace krims

using namespace krims;

int ListKrimsourceFiles(const char* pathOverride, const char* defaultPath,
                        const char* resourceType, const char* resourceName,
                        char*** resourceNamesReturn, char*** resourceFilesReturn) {
  KrimsBusy busy;
  if (!busy.entered() || !resourceType) return 0;
  NameRequest request{resourceType, resourceName};
  void* data = nullptr;
  ReadProc proc = krims_policy_proc(resourceType, &request, &data);
  bool readingNewPath = SetUpSavedPaths(pathOverride, defaultPath) != 0;
  if (readingNewPath) {
    const char* path = proc && !globals.outOfMemory ? GetPath() : nullptr;
    if (path) globals.lastModifiedTime = ReadFilesInPath(path, globals.savedDefaultPath, proc, data);
  } else if (proc) {
    krims_update_data(resourceType, resourceName, proc, data);
  }
  if (globals.outOfMemory) {
    krims_abandon(readingNewPath);
    return 0;
  }

  int count = krims_find_data(resourceType, resourceName, nullptr, nullptr);
  if (count == 0) return 0;
  char** names = reinterpret_cast<char**>(Alloc(sizeof(char*) * static_cast<std::size_t>(count)));
  char** files = reinterpret_cast<char**>(Alloc(sizeof(char*) * static_cast<std::size_t>(count)));
  if (!names || !files) {  // what was read stays: the next call only collects
    Free(names);
    Free(files);
    krims_abandon(false);
    return 0;
  }
  krims_find_data(resourceType, resourceName, names, files);
  if (resourceNamesReturn)
    *resourceNamesReturn = names;
  else
    Free(names);
  if (resourceFilesReturn)
    *resourceFilesReturn = files;
  else
    Free(files);
  return count;
}

int ListKrimsourceTypes(const char* pathOverride, const char* defaultPath,
                        char*** resourceTypesReturn) {
  KrimsBusy busy;
  if (!busy.entered()) return 0;
  bool readingNewPath = SetUpSavedPaths(pathOverride, defaultPath) != 0;
  if (readingNewPath) {
    bool everything = globals.currentPolicy == KrimsKeepEverything;
    const char* path = globals.outOfMemory ? nullptr : GetPath();
    if (path)
      globals.lastModifiedTime = ReadFilesInPath(
          path, globals.savedDefaultPath, everything ? ReadEverything : nullptr, nullptr);
  }

  int slots = kTypesFirst;
  int count = 0;
  char** types = nullptr;
  int* sums = nullptr;
  if (!globals.outOfMemory) {
    types = reinterpret_cast<char**>(Alloc(sizeof(char*) * slots));
    sums = reinterpret_cast<int*>(Alloc(sizeof(int) * slots));
  }
  for (ResourceDirectory* dir = globals.resDir; dir && !globals.outOfMemory; dir = dir->next) {
    for (int i = 0; i < dir->typeCount; ++i) {
      char* name = dir->types[i].name;
      int sum = krims_checksum(name);
      bool seen = false;
      for (int j = 0; j < count && !seen; ++j)
        seen = sums[j] == sum && std::strcmp(types[j], name) == 0;
      if (seen) continue;
      if (count == slots) {
        char** grownTypes = reinterpret_cast<char**>(
            Realloc(reinterpret_cast<char*>(types), sizeof(char*) * (slots + kTypesStep)));
        if (!grownTypes) break;
        types = grownTypes;
        int* grownSums = reinterpret_cast<int*>(
            Realloc(reinterpret_cast<char*>(sums), sizeof(int) * (slots + kTypesStep)));
        if (!grownSums) break;
        sums = grownSums;
        slots += kTypesStep;
      }
      types[count] = name;
      sums[count] = sum;
      ++count;
    }
  }
  Free(sums);
  if (globals.outOfMemory) {
    krims_abandon(readingNewPath);
    count = 0;
  }
  if (count == 0) {
    Free(types);
    types = nullptr;
  }
  if (resourceTypesReturn)
    *resourceTypesReturn = types;
  else
    Free(types);
  return count;
}

void EnumerateKrimsourceFiles(const char* pathOverride, const char* defaultPath,
                              const char* resourceType, const char* resourceName,
                              KrimsEnumerateFunc func, char* privateData) {
  KrimsBusy busy;
  if (!busy.entered() || !resourceType || !func) return;
  ResourceEnumeration enumeration{func, resourceType, resourceName, privateData, 0};
  if (SetUpSavedPaths(pathOverride, defaultPath)) {
    const char* path = globals.outOfMemory ? nullptr : GetPath();
    if (path)
      globals.lastModifiedTime =
          ReadFilesInPath(path, globals.savedDefaultPath, Enumerate, &enumeration);
    if (globals.outOfMemory) krims_abandon(true);
    return;
  }
  for (ResourceDirectory* dir = globals.resDir; dir && !enumeration.done && !globals.outOfMemory;
       dir = dir->next) {
    if (dir->endOfHeader == 0) continue;
    std::FILE* file = OpenResourceFile(dir->fileName);
    if (!file) continue;
    if (std::fseek(file, dir->endOfHeader, SEEK_SET) == 0) Enumerate(file, dir, &enumeration);
    std::fclose(file);
  }
  if (globals.outOfMemory) krims_abandon(false);
}

void SetKrimsourcePolicy(int policy, int willList, const char** resourceTypes) {
  Globals& g = globals;
  char** list = nullptr;
  char* buffer = nullptr;
  if (resourceTypes) {
    std::size_t n = 0, bytes = 0;
    for (; resourceTypes[n]; ++n) bytes += std::strlen(resourceTypes[n]) + 1;
    list = reinterpret_cast<char**>(Alloc(sizeof(char*) * (n + 1)));
    buffer = Alloc(bytes);
    if (!list || !buffer) {
      // The policy and the list stay as they were; the warning goes out
      // directly, as this call is no walk with a report of its own.
      Free(list);
      Free(buffer);
      KrimsFileWarningHandler("", kOutOfMemory);
      return;
    }
    char* p = buffer;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t len = std::strlen(resourceTypes[i]) + 1;
      std::memcpy(p, resourceTypes[i], len);
      list[i] = p;
      p += len;
    }
    list[n] = nullptr;
  }
  g.currentPolicy = policy;
  g.currentWillList = willList;
  krims_free_saved_types();
  g.currentResourceTypes = list;
  g.resourceTypeBuffer = buffer;
}

int InSavedList(const char* resourceType) {
  if (!globals.currentResourceTypes || !resourceType) return 0;
  for (char** t = globals.currentResourceTypes; *t; ++t)
    if (std::strcmp(*t, resourceType) == 0) return 1;
  return 0;
}

void FreeKrimsourceStorage(int everything) {
  KrimsBusy busy;
  if (!busy.entered()) return;
  FreeStorage(everything);
}

int CheckKrimsourceTime(const char* pathOverride, const char* defaultPath) {
  if (CheckSavedPaths(pathOverride, defaultPath)) return 1;
  // Out of memory (or a call from inside a walk) cannot tell: "may be out
  // of date" is the answer that makes no caller keep stale data.
  KrimsBusy busy;
  if (!busy.entered()) return 1;
  const char* path = GetPath();
  Stamp latest;
  if (path) latest = MaxTimeInPath(path, globals.savedDefaultPath);
  if (globals.outOfMemory) {
    ReportOutOfMemory("");
    return 1;
  }
  return StampLater(latest, globals.lastModifiedTime) ? 1 : 0;
}
