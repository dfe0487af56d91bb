// Resource database files: the allocation and warning hooks, the line
// reader and its escapes, the header of a file, and the four ways a section
// is dealt with (read into memory, skipped, enumerated, located).
//
// A database file is read sequentially, but what is learnt on the way is
// kept: each type remembers where its section starts, so later walks of the
// same file seek straight to the sections they want and skip the others by
// seeking.  Entry strings of one read live in one block per type; blocks of
// earlier reads are kept until storage is released, so every string handed
// to a caller stays valid that long.
#include "Krimsint.hh"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krims {

namespace {

// ---- Default hooks ----

// A failure is written on standard error and handed back as null: the call
// that needed the memory fails and says so through the warning hook, but a
// library never ends its host process.
char* krims_default_malloc(int size) {
  void* p = std::malloc(size <= 0 ? 1 : static_cast<std::size_t>(size));
  if (!p) std::fputs("malloc failed\n", stderr);
  return static_cast<char*>(p);
}

// On failure the block stays as it was, as with realloc.
char* krims_default_realloc(char* ptr, int size) {
  if (size <= 0) size = 1;
  if (!ptr) return KrimsMalloc(size);
  void* p = std::realloc(ptr, static_cast<std::size_t>(size));
  if (!p) std::fputs("realloc failed\n", stderr);
  return static_cast<char*>(p);
}

void krims_default_free(char* ptr) { std::free(ptr); }

void krims_default_warning(const char* fileName, const char* extraInfo) {
  std::fprintf(stderr, "Syntax error found in PostScript resource file %s:\n  %s\n", fileName,
               extraInfo);
}

// Lines and paths up to this size are handled in fixed local buffers.
constexpr int kLineSize = 256;
// The collecting buffer of a section read, and its growth step.
constexpr std::size_t kCollectSize = 1000;
// The first size of the logical-line buffer, which doubles as it grows.
constexpr std::size_t kLineBufStep = 257;
// Growth step of the type-name block of a header.
constexpr std::size_t kTypeBlockStep = 256;

// Types whose values are used as written: no prefix, "\," kept.
constexpr const char* kNonFileTypes[] = {
    "FontFamily", "FontBDFSizes", "FontAxes", "FontBlendMap", "FontBlendPositions",
    "mkkrimsPrivate",
};

constexpr const char kVersion[] = "PS-Resources-";
constexpr const char kVersionExclusive[] = "PS-Resources-Exclusive-";

// A byte buffer that starts in caller-provided local storage and moves to a
// hook allocation when it outgrows it.  The destructor releases the heap
// part, so every early return cleans up.
class KrimsBuf {
 public:
  KrimsBuf(char* local, std::size_t size) : data_(local), size_(size), local_(local) {}
  ~KrimsBuf() {
    if (data_ != local_) Free(data_);
  }
  KrimsBuf(const KrimsBuf&) = delete;
  KrimsBuf& operator=(const KrimsBuf&) = delete;

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  // Makes room for `need` bytes in all, growing to at least size + step.
  // false when memory ran out; the buffer is then as it was.
  bool Reserve(std::size_t need, std::size_t step) {
    if (need <= size_) return true;
    std::size_t grown = size_ + step;
    if (grown < need) grown = need;
    char* p;
    if (data_ == local_) {
      p = Alloc(grown);
      if (!p) return false;
      std::memcpy(p, data_, size_);
    } else {
      p = Realloc(data_, grown);
      if (!p) return false;
    }
    data_ = p;
    size_ = grown;
    return true;
  }
  // Replaces the contents by a block of exactly `need` bytes when larger;
  // false when memory ran out (the buffer is then as it was).
  bool ReplaceForSize(std::size_t need) {
    if (need <= size_) return true;
    char* p = Alloc(need);
    if (!p) return false;
    if (data_ != local_) Free(data_);
    data_ = p;
    size_ = need;
    return true;
  }

 private:
  char* data_;
  std::size_t size_;
  char* local_;
};

// Keeps the logical-line buffer released at the end of every section read
// or enumeration, successful or not.
struct KrimsLineBufGuard {
  KrimsLineBufGuard() = default;
  KrimsLineBufGuard(const KrimsLineBufGuard&) = delete;
  KrimsLineBufGuard& operator=(const KrimsLineBufGuard&) = delete;
  ~KrimsLineBufGuard() { FreeLineBuf(); }
};

// Closes a stream on every path.
struct KrimsFileCloser {
  std::FILE* f;
  ~KrimsFileCloser() {
    if (f) std::fclose(f);
  }
};

// An unescaped backslash at the end: an odd run of trailing backslashes.
bool krims_ends_in_continuation(const char* s, std::size_t len) {
  std::size_t run = 0;
  while (run < len && s[len - 1 - run] == '\\') ++run;
  return (run & 1) != 0;
}

// Parses the version line; 1 when it is valid, with *exclusive set.
bool krims_parse_version(const char* line, int* exclusive) {
  const char* number;
  if (std::strncmp(line, kVersionExclusive, sizeof kVersionExclusive - 1) == 0) {
    *exclusive = 1;
    number = line + sizeof kVersionExclusive - 1;
  } else if (std::strncmp(line, kVersion, sizeof kVersion - 1) == 0) {
    *exclusive = 0;
    number = line + sizeof kVersion - 1;
  } else {
    return false;
  }
  char* end = nullptr;
  float version = std::strtof(number, &end);
  if (end == number) return false;
  return version >= 1.0f;  // also false for NaN
}

// Reads a name that may be continued over several lines (a type name, the
// type line of a section, the prefix) into `out`, starting with the already
// read and unescaped `first` piece whose continuation flag is `cont`.
// false when the file ends inside the name or memory runs out.
bool krims_read_continued(std::FILE* file, KrimsBuf* out, std::size_t* used, const char* first,
                          int cont) {
  char line[kLineSize];
  const char* piece = first;
  for (;;) {
    std::size_t len = std::strlen(piece);
    if (!out->Reserve(*used + len + 1, kTypeBlockStep)) return false;
    std::memcpy(out->data() + *used, piece, len);
    *used += len;
    out->data()[*used] = '\0';
    if (!cont) return true;
    if (!myfgets(line, kLineSize, file)) return false;
    cont = Dequote(line, 0);
    piece = line;
  }
}

void krims_warn_type(const char* path, const char* typeName) {
  char message[kLineSize];
  std::snprintf(message, sizeof message, "Trouble parsing resource type %s", typeName);
  KrimsFileWarningHandler(path, message);
}

// What a reading procedure does with one located section; check says that
// the type line has not been consumed yet.
using SectionAction = int (*)(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                              int check, void* data);

// Visits the types of a file in list order, locating each section and
// acting on it.  An enumeration ends as soon as a callback asked to stop,
// and reports the failures of sections it had to find silently.
int krims_walk_sections(std::FILE* file, ResourceDirectory* dir, SectionAction act, void* data,
                        ResourceEnumeration* enumeration) {
  for (int i = 0; i < dir->typeCount; ++i) {
    if (enumeration && enumeration->done) return 0;
    ResourceType* type = &dir->types[i];
    if (type->sectionOffset == -1) continue;
    if (type->sectionOffset != 0 && std::fseek(file, type->sectionOffset, SEEK_SET) == 0) {
      if (act(file, dir, type, 1, data) != 0) {
        if (globals.outOfMemory)
          ReportOutOfMemory(dir->fileName);
        else
          krims_warn_type(dir->fileName, type->name);
        return 1;
      }
      continue;
    }
    long here = std::ftell(file);
    if (here > 0 && VerifyName(file, type->name) == 0) {
      type->sectionOffset = here;
      if (act(file, dir, type, 0, data) != 0) {
        if (globals.outOfMemory)
          ReportOutOfMemory(dir->fileName);
        else if (!enumeration)
          krims_warn_type(dir->fileName, type->name);
        return 1;
      }
      continue;
    }
    if (here > 0) type->sectionOffset = -1;
    if (here <= 0 || std::fseek(file, here, SEEK_SET) != 0) {
      if (!enumeration) KrimsFileWarningHandler(dir->fileName, "File changed during execution");
      return 1;
    }
  }
  return 0;
}

int krims_act_everything(std::FILE* file, ResourceDirectory* dir, ResourceType* type, int check,
                         void*) {
  return ParseResourceSection(file, dir, type, nullptr, check);
}

int krims_act_type(std::FILE* file, ResourceDirectory* dir, ResourceType* type, int check,
                   void* data) {
  const char* wanted = static_cast<const char*>(data);
  if (std::strcmp(type->name, wanted) == 0 || InSavedList(type->name))
    return ParseResourceSection(file, dir, type, nullptr, check);
  return SkipResourceSection(file, dir, type, check);
}

int krims_act_name(std::FILE* file, ResourceDirectory* dir, ResourceType* type, int check,
                   void* data) {
  const NameRequest* request = static_cast<const NameRequest*>(data);
  if (std::strcmp(type->name, request->type) == 0)
    return ParseResourceSection(file, dir, type, request->name, check);
  return SkipResourceSection(file, dir, type, check);
}

int krims_act_enumerate(std::FILE* file, ResourceDirectory* dir, ResourceType* type, int check,
                        void* data) {
  ResourceEnumeration* enumeration = static_cast<ResourceEnumeration*>(data);
  if (std::strcmp(type->name, enumeration->resourceType) == 0)
    return EnumerateResourceSection(file, dir, type, enumeration, check);
  return SkipResourceSection(file, dir, type, check);
}

// One entry split out of a logical line, classed for its type.
struct KrimsEntry {
  const char* name;
  const char* value;
  std::size_t nameLen, valueLen, prefixLen;  // prefixLen 0 when no prefix applies
};

// Splits a logical line of a section; false for a line without a break.
bool krims_split_entry(char* line, bool fileType, std::size_t prefixLen, KrimsEntry* out) {
  char* value = nullptr;
  int doubled = 0;
  DequoteAndBreak(line, &value, '=', fileType ? '\0' : ',', &doubled);
  if (!value) return false;
  out->name = line;
  out->value = value;
  out->nameLen = std::strlen(line);
  out->valueLen = std::strlen(value);
  out->prefixLen = (fileType && value[0] != '/' && !doubled) ? prefixLen : 0;
  return true;
}

// Writes name NUL [prefix] value NUL at `dst`.
void krims_put_entry(char* dst, const KrimsEntry& e, const char* prefix) {
  std::memcpy(dst, e.name, e.nameLen + 1);
  dst += e.nameLen + 1;
  std::memcpy(dst, prefix, e.prefixLen);
  dst += e.prefixLen;
  std::memcpy(dst, e.value, e.valueLen + 1);
}

}  // namespace

}  // namespace krims

// ---- The public hooks and type names ----

char* (*KrimsMalloc)(int size) = krims::krims_default_malloc;
char* (*KrimsRealloc)(char* ptr, int size) = krims::krims_default_realloc;
void (*KrimsFree)(char* ptr) = krims::krims_default_free;
void (*KrimsFileWarningHandler)(const char* fileName,
                                const char* extraInfo) = krims::krims_default_warning;

const char* KrimsFontOutline = "FontOutline";
const char* KrimsFontPrebuilt = "FontPrebuilt";
const char* KrimsFontAFM = "FontAFM";
const char* KrimsFontBDF = "FontBDF";
const char* KrimsFontFamily = "FontFamily";
const char* KrimsFontBDFSizes = "FontBDFSizes";
const char* KrimsForm = "Form";
const char* KrimsPattern = "Pattern";
const char* KrimsEncoding = "Encoding";
const char* KrimsProcSet = "ProcSet";

namespace krims {

// ---- Allocation ----

// The hooks take an int; a request that does not fit is out of memory too.
char* Alloc(std::size_t size) {
  char* p = size <= static_cast<std::size_t>(INT_MAX) ? KrimsMalloc(static_cast<int>(size))
                                                     : nullptr;
  if (!p) globals.outOfMemory = true;
  return p;
}

char* Realloc(char* ptr, std::size_t size) {
  char* p = size <= static_cast<std::size_t>(INT_MAX)
                ? KrimsRealloc(ptr, static_cast<int>(size))
                : nullptr;
  if (!p) globals.outOfMemory = true;
  return p;
}

void Free(void* ptr) {
  if (ptr) KrimsFree(static_cast<char*>(ptr));
}

char* CopyString(const char* s) {
  std::size_t len = std::strlen(s);
  char* copy = Alloc(len + 1);
  if (copy) std::memcpy(copy, s, len + 1);
  return copy;
}

void ReportOutOfMemory(const char* fileName) {
  Globals& g = globals;
  g.outOfMemory = true;
  if (g.outOfMemoryReported) return;
  g.outOfMemoryReported = true;
  KrimsFileWarningHandler(fileName, kOutOfMemory);
}

std::FILE* OpenResourceFile(const char* path) {
  // Opened without blocking so that a FIFO or device named like a database
  // file cannot hang the caller; only regular files are read.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) ::close(fd);
  return f;
}

// ---- Line level ----

char* myfgets(char* buf, int size, std::FILE* file) {
  for (;;) {
    int n = 0;
    bool comment = false;
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
      if (comment || c == '\0') continue;  // NUL bytes never reach the callers' strings
      if (c == '%' && !(n > 0 && buf[n - 1] == '\\')) {
        comment = true;
        continue;
      }
      if (n < size - 1) buf[n++] = static_cast<char>(c);
    }
    // A last line without its newline is not delivered.
    if (c == EOF) return nullptr;
    while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\t')) --n;
    buf[n] = '\0';
    if (n > 0) return buf;
  }
}

char* ReadFullLine(std::FILE* file) {
  char line[kLineSize];
  Globals& g = globals;
  int used = 0;
  for (;;) {
    if (!myfgets(line, kLineSize, file)) return nullptr;
    int len = static_cast<int>(std::strlen(line));
    // Only an unescaped trailing backslash continues the line: a value that
    // ends in an escaped backslash must not swallow the next entry.
    bool cont = krims_ends_in_continuation(line, static_cast<std::size_t>(len));
    if (cont) --len;
    if (used + len + 1 > g.linebuflen) {
      // Doubling keeps a long continued line linear to read.
      std::size_t want = std::max<std::size_t>(static_cast<std::size_t>(g.linebuflen) * 2, kLineBufStep);
      while (want < static_cast<std::size_t>(used + len + 1)) want *= 2;
      char* grown = Realloc(g.inputline, want);
      if (!grown) return nullptr;  // the old buffer stays with the globals
      g.inputline = grown;
      g.linebuflen = static_cast<int>(want);  // Realloc refuses sizes past INT_MAX
    }
    std::memcpy(g.inputline + used, line, static_cast<std::size_t>(len));
    used += len;
    g.inputline[used] = '\0';
    if (!cont) return g.inputline;
  }
}

void FreeLineBuf() {
  Free(globals.inputline);
  globals.inputline = nullptr;
  globals.linebuflen = 0;
}

int Dequote(char* line, char quote) {
  char* out = line;
  const char* in = line;
  while (*in) {
    if (*in == '\\') {
      ++in;
      if (!*in) {
        *out = '\0';
        return 1;
      }
      if (*in == quote) *out++ = '\\';
    }
    *out++ = *in++;
  }
  *out = '\0';
  return 0;
}

int DequoteAndBreak(char* line, char** breakPosition, char separator, char quote, int* doubled) {
  char* out = line;
  const char* in = line;
  *breakPosition = nullptr;
  *doubled = 0;
  while (*in) {
    if (*in == '\\') {
      ++in;
      if (!*in) {
        *out = '\0';
        return 1;
      }
      if (*breakPosition && *in == quote) *out++ = '\\';
      *out++ = *in++;
    } else if (*in == separator && !*breakPosition) {
      *out++ = '\0';
      *breakPosition = out;
      ++in;
      if (*in == separator) {
        *doubled = 1;
        ++in;
      }
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return 0;
}

int VerifyName(std::FILE* file, const char* typeName) {
  char line[kLineSize];
  const char* rest = typeName;
  for (;;) {
    if (!myfgets(line, kLineSize, file)) return 1;
    int cont = Dequote(line, 0);
    if (!cont) return std::strcmp(line, rest) == 0 ? 0 : 1;
    std::size_t len = std::strlen(line);
    if (std::strncmp(line, rest, len) != 0) return 1;
    rest += len;
  }
}

int LookupResourceInList(const ResourceType* type, const char* name) {
  for (int i = 0; i < type->entryCount; ++i)
    if (std::strcmp(type->entries[i].name, name) == 0) return 1;
  return 0;
}

int CheckInsertPrefix(const char* typeName) {
  for (const char* t : kNonFileTypes)
    if (std::strcmp(typeName, t) == 0) return 0;
  return 1;
}

int CacheOldNames(ResourceType* type) {
  if (!type->nameBuffer) return 0;
  char** grown = reinterpret_cast<char**>(
      Realloc(reinterpret_cast<char*>(type->oldNameBuffers),
              sizeof(char*) * static_cast<std::size_t>(type->oldNameBufferCount + 1)));
  if (!grown) return 1;
  type->oldNameBuffers = grown;
  type->oldNameBuffers[type->oldNameBufferCount++] = type->nameBuffer;
  type->nameBuffer = nullptr;
  return 0;
}

// ---- One file ----

void FreeResourceDirectory(ResourceDirectory* dir) {
  if (!dir) return;
  for (int i = 0; i < dir->typeCount; ++i) {
    ResourceType* t = &dir->types[i];
    Free(t->entries);
    Free(t->nameBuffer);
    for (int j = 0; j < t->oldNameBufferCount; ++j) Free(t->oldNameBuffers[j]);
    Free(t->oldNameBuffers);
  }
  Free(dir->fileName);
  Free(dir->types);
  Free(dir->typeNameBuffer);
  Free(dir->filePrefix);
  Free(dir);
}

ResourceDirectory* ParseHeader(std::FILE* file, const char* directory, const char* path) {
  char line[kLineSize];
  std::rewind(file);
  int exclusive = 0;
  if (!myfgets(line, kLineSize, file) || !krims_parse_version(line, &exclusive)) return nullptr;

  // The type names, NUL-separated, in one block.
  char firstBlock[kTypeBlockStep];
  KrimsBuf names(firstBlock, sizeof firstBlock);
  std::size_t used = 0;
  int count = 0;
  for (;;) {
    if (!myfgets(line, kLineSize, file)) return nullptr;
    if (std::strcmp(line, ".") == 0) break;
    int cont = Dequote(line, 0);
    if (!krims_read_continued(file, &names, &used, line, cont)) return nullptr;
    ++used;  // keep the NUL
    ++count;
  }

  // Out of memory from here on releases the record made so far; typeCount
  // stays 0 until the types exist, so the release never walks a missing array.
  ResourceDirectory* dir = reinterpret_cast<ResourceDirectory*>(Alloc(sizeof(ResourceDirectory)));
  if (!dir) return nullptr;
  *dir = ResourceDirectory{};
  dir->fileName = CopyString(path);
  if (!dir->fileName) {
    FreeResourceDirectory(dir);
    return nullptr;
  }
  dir->exclusive = exclusive;
  if (count > 0) {
    dir->typeNameBuffer = Alloc(used);
    dir->types = reinterpret_cast<ResourceType*>(
        Alloc(sizeof(ResourceType) * static_cast<std::size_t>(count)));
    if (!dir->typeNameBuffer || !dir->types) {
      FreeResourceDirectory(dir);
      return nullptr;
    }
    dir->typeCount = count;
    std::memcpy(dir->typeNameBuffer, names.data(), used);
    char* p = dir->typeNameBuffer;
    for (int i = 0; i < count; ++i) {
      dir->types[i] = ResourceType{};
      dir->types[i].name = p;
      p += std::strlen(p) + 1;
    }
  }

  // The optional prefix line.  Without one the directory of the search path
  // is the prefix; a file that ends here has no sections (endOfHeader 0) but
  // still gets that prefix, so no entry can ever lack one.
  long here = std::ftell(file);
  const char* prefix = nullptr;
  char prefixFirst[kLineSize];
  KrimsBuf prefixText(prefixFirst, sizeof prefixFirst);
  std::size_t prefixUsed = 0;
  if (here <= 0) {
    dir->endOfHeader = 0;
  } else if (!myfgets(line, kLineSize, file)) {
    dir->endOfHeader = 0;
  } else if (line[0] == '/') {
    int cont = Dequote(line + 1, 0);
    bool complete = krims_read_continued(file, &prefixText, &prefixUsed, line + 1, cont);
    if (globals.outOfMemory) {
      FreeResourceDirectory(dir);
      return nullptr;
    }
    prefix = prefixText.data();
    long after = std::ftell(file);
    dir->endOfHeader = complete && after > 0 ? after : 0;
  } else {
    dir->endOfHeader = std::fseek(file, here, SEEK_SET) == 0 ? here : 0;
  }
  if (!prefix) {
    prefix = directory;
    prefixUsed = std::strlen(directory);
  }
  dir->filePrefix = Alloc(prefixUsed + 2);
  if (!dir->filePrefix) {
    FreeResourceDirectory(dir);
    return nullptr;
  }
  std::memcpy(dir->filePrefix, prefix, prefixUsed);
  dir->filePrefix[prefixUsed] = '/';
  dir->filePrefix[prefixUsed + 1] = '\0';
  return dir;
}

ResourceDirectory* ReadAndStoreFile(const char* directory, const char* fileName,
                                    int directoryLength, ReadProc proc, void* data) {
  char local[kLineSize];
  std::size_t nameLen = std::strlen(fileName);
  std::size_t need = static_cast<std::size_t>(directoryLength) + 1 + nameLen + 1;
  KrimsBuf path(local, sizeof local);
  if (!path.Reserve(need, 0)) return nullptr;
  std::memcpy(path.data(), directory, static_cast<std::size_t>(directoryLength));
  path.data()[directoryLength] = '/';
  std::memcpy(path.data() + directoryLength + 1, fileName, nameLen + 1);

  std::FILE* file = OpenResourceFile(path.data());
  if (!file) return nullptr;
  KrimsFileCloser closer{file};

  ResourceDirectory* dir = ParseHeader(file, directory, path.data());
  if (!dir) {
    if (globals.outOfMemory)
      ReportOutOfMemory(path.data());
    else
      KrimsFileWarningHandler(path.data(), "Malformed header");
    return nullptr;
  }
  Globals& g = globals;
  if (g.lastResDir)
    g.lastResDir->next = dir;
  else
    g.resDir = dir;
  g.lastResDir = dir;
  if (proc && dir->endOfHeader != 0) proc(file, dir, data);
  return dir;
}

// ---- Reading procedures ----

int ReadEverything(std::FILE* file, ResourceDirectory* dir, void*) {
  return krims_walk_sections(file, dir, krims_act_everything, nullptr, nullptr);
}

int ReadType(std::FILE* file, ResourceDirectory* dir, void* data) {
  return krims_walk_sections(file, dir, krims_act_type, data, nullptr);
}

int ReadName(std::FILE* file, ResourceDirectory* dir, void* data) {
  return krims_walk_sections(file, dir, krims_act_name, data, nullptr);
}

int Enumerate(std::FILE* file, ResourceDirectory* dir, void* data) {
  ResourceEnumeration* enumeration = static_cast<ResourceEnumeration*>(data);
  if (enumeration->done || globals.outOfMemory) return 0;
  return krims_walk_sections(file, dir, krims_act_enumerate, data, enumeration);
}

// ---- Section operations ----

int ParseResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                         const char* filter, int check) {
  if (check && VerifyName(file, type->name) != 0) return 1;
  if (type->filled || (filter && LookupResourceInList(type, filter)))
    return SkipResourceSection(file, dir, type, 0);
  return ReadResourceSection(file, dir, type, filter);
}

int ReadResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                        const char* filter) {
  KrimsLineBufGuard lineGuard;
  if (CacheOldNames(type) != 0) return 1;
  bool fileType = CheckInsertPrefix(type->name) != 0;
  std::size_t prefixLen = fileType ? std::strlen(dir->filePrefix) : 0;

  char local[kCollectSize];
  KrimsBuf collect(local, sizeof local);
  std::size_t used = 0;
  int count = 0;
  for (;;) {
    char* line = ReadFullLine(file);
    if (!line) return 1;  // the type keeps the entries it had
    if (std::strcmp(line, ".") == 0) break;
    KrimsEntry e;
    if (!krims_split_entry(line, fileType, prefixLen, &e)) continue;
    if (filter && std::strcmp(e.name, filter) != 0) continue;
    std::size_t size = e.nameLen + 1 + e.prefixLen + e.valueLen + 1;
    if (!collect.Reserve(used + size, kCollectSize)) return 1;
    krims_put_entry(collect.data() + used, e, dir->filePrefix);
    used += size;
    ++count;
  }

  // Both blocks are made before the type changes, so that running out of
  // memory leaves it with the entries it had.
  char* nameBuffer = nullptr;
  ResourceEntry* entries = nullptr;
  if (count > 0) {
    nameBuffer = Alloc(used);
    entries = reinterpret_cast<ResourceEntry*>(
        Alloc(sizeof(ResourceEntry) * static_cast<std::size_t>(count)));
    if (!nameBuffer || !entries) {
      Free(nameBuffer);
      Free(entries);
      return 1;
    }
    std::memcpy(nameBuffer, collect.data(), used);
    char* p = nameBuffer;
    for (int i = 0; i < count; ++i) {
      entries[i].name = p;
      p += std::strlen(p) + 1;
      entries[i].file = p;
      p += std::strlen(p) + 1;
    }
  }
  Free(type->entries);
  type->entries = entries;
  type->nameBuffer = nameBuffer;
  type->entryCount = count;
  if (!filter) type->filled = 1;
  return 0;
}

int SkipResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type, int check) {
  for (ResourceType* t = type + 1; t < dir->types + dir->typeCount; ++t) {
    if (t->sectionOffset > 0) {
      if (std::fseek(file, t->sectionOffset, SEEK_SET) == 0) return 0;
      break;
    }
  }
  if (check && VerifyName(file, type->name) != 0) return 1;
  // Logical lines, as a read would see them, so that a skip ends where a
  // read of the same section ends.
  KrimsLineBufGuard lineGuard;
  for (;;) {
    char* line = ReadFullLine(file);
    if (!line) return 1;
    if (std::strcmp(line, ".") == 0) return 0;
  }
}

int EnumerateResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                             ResourceEnumeration* enumeration, int check) {
  KrimsLineBufGuard lineGuard;
  if (check && VerifyName(file, type->name) != 0) return 1;
  bool fileType = CheckInsertPrefix(type->name) != 0;
  std::size_t prefixLen = fileType ? std::strlen(dir->filePrefix) : 0;

  char local[kCollectSize];
  KrimsBuf scratch(local, sizeof local);
  for (;;) {
    char* line = ReadFullLine(file);
    if (!line) return 1;
    if (std::strcmp(line, ".") == 0) return 0;
    KrimsEntry e;
    if (!krims_split_entry(line, fileType, prefixLen, &e)) continue;
    if (enumeration->resourceName && std::strcmp(e.name, enumeration->resourceName) != 0)
      continue;
    if (!scratch.ReplaceForSize(e.nameLen + 1 + e.prefixLen + e.valueLen + 1)) return 1;
    char* entry = scratch.data();
    krims_put_entry(entry, e, dir->filePrefix);
    enumeration->done = enumeration->func(enumeration->resourceType, entry,
                                          entry + e.nameLen + 1, enumeration->privateData);
    if (enumeration->done) return 0;
  }
}

}  // namespace krims
