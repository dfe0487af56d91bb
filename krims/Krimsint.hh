// Internal declarations of the Krims resource locator.
//
// Two halves share this header: KrimsFile.cc reads one resource database
// file (the line reader, the header, locating, reading, skipping and
// enumerating its sections), and Krims.cc builds the search path, the
// directory scan, the public calls and the keeping policy on top of it.
// Everything here is hidden in the shared object; the tests reach it through
// the static library.  All process-wide state is in `krims::globals`.
#ifndef KRIMS_KRIMSINT_HH
#define KRIMS_KRIMSINT_HH

#include <krims/krims.h>

#include <cstddef>
#include <cstdio>

namespace krims {

// One entry of a section: both strings point into the type's nameBuffer.
struct ResourceEntry {
  char* name;
  char* file;  // value with the prefix applied, or as written for non-file types
};

// One declared type of one database file.
struct ResourceType {
  char* name;                // points into the file's typeNameBuffer
  long sectionOffset;        // 0 not located yet, -1 absent, else offset of the type line
  ResourceEntry* entries;    // owned, null when empty
  int entryCount;
  int filled;                // the whole section is in memory
  char* nameBuffer;          // owned: name NUL file NUL ... of the current entries
  char** oldNameBuffers;     // owned: name blocks of earlier reads, kept until release
  int oldNameBufferCount;
};

// One database file that was read successfully.
struct ResourceDirectory {
  char* fileName;            // owned: directory + "/" + file name
  ResourceType* types;       // owned, typeCount records in file order
  int typeCount;
  char* typeNameBuffer;      // owned: the type names, NUL-ended
  char* filePrefix;          // owned, always ends in "/"
  long endOfHeader;          // offset of the first section line; 0 when there are no sections
  int exclusive;
  ResourceDirectory* next;
};

// The state of one enumeration.
struct ResourceEnumeration {
  KrimsEnumerateFunc func;
  const char* resourceType;
  const char* resourceName;  // null for every name
  char* privateData;
  int done;                  // last callback result
};

// The request of ReadName.
struct NameRequest {
  const char* type;
  const char* name;          // null for every name
};

// A directory modification time, compared as unsigned seconds first.
struct Stamp {
  unsigned long sec = 0;
  unsigned long nsec = 0;
};
bool StampLater(const Stamp& a, const Stamp& b);

// A reading procedure: runs over an open file positioned at its end of
// header.  0 success, 1 failure.
using ReadProc = int (*)(std::FILE* file, ResourceDirectory* dir, void* data);

struct Globals {
  // The files read, in search order.
  ResourceDirectory* resDir = nullptr;
  ResourceDirectory* lastResDir = nullptr;

  // The shared logical-line buffer of section reads.
  char* inputline = nullptr;
  int linebuflen = 0;

  // Paths of the last call that read the path (null when nothing is saved).
  char* savedPathOverride = nullptr;
  char* savedDefaultPath = nullptr;

  // Keeping policy and saved-type list.
  int currentPolicy = KrimsKeepByType;
  int currentWillList = 0;
  char** currentResourceTypes = nullptr;
  char* resourceTypeBuffer = nullptr;

  // Latest directory time seen by the last full read of the path.
  Stamp lastModifiedTime;

  // KRIMSOURCEPATH, copied once at first need ("::" when unset).
  char* environmentPath = nullptr;

  // Set while a public call walks files: callbacks and warning handlers
  // that call back into the locator find it busy and get nothing.
  bool busy = false;

  // An allocation failed during the current public call (set by Alloc and
  // Realloc, cleared when a call begins), and that was reported already:
  // the call is abandoned and reported once through the warning hook.
  bool outOfMemory = false;
  bool outOfMemoryReported = false;
};

extern Globals globals;

// ---- Allocation through the hooks (KrimsFile.cc) ----
// Both give null when the hook does (Realloc then leaves ptr as it was) or
// the size does not fit the hooks' int, and mark the call out of memory.
char* Alloc(std::size_t size);
char* Realloc(char* ptr, std::size_t size);
void Free(void* ptr);
char* CopyString(const char* s);  // null when memory ran out

// The warning text of a call abandoned for want of memory.
inline constexpr char kOutOfMemory[] = "Out of memory";
// Marks the current call out of memory and, the first time in the call,
// tells the warning hook, naming the database file concerned ("" for none).
void ReportOutOfMemory(const char* fileName);

// Opens a regular file for reading (never blocks on FIFOs or devices);
// null when it cannot be opened or is not a regular file.
std::FILE* OpenResourceFile(const char* path);

// ---- Line level ----
char* myfgets(char* buf, int size, std::FILE* file);
char* ReadFullLine(std::FILE* file);
void FreeLineBuf();
int Dequote(char* line, char quote);
int DequoteAndBreak(char* line, char** breakPosition, char separator, char quote,
                    int* doubled);
int VerifyName(std::FILE* file, const char* typeName);
int LookupResourceInList(const ResourceType* type, const char* name);
int CheckInsertPrefix(const char* typeName);
int CacheOldNames(ResourceType* type);  // 1 when memory ran out (nothing moved)

// ---- One file ----
ResourceDirectory* ParseHeader(std::FILE* file, const char* directory, const char* path);
ResourceDirectory* ReadAndStoreFile(const char* directory, const char* fileName,
                                    int directoryLength, ReadProc proc, void* data);
void FreeResourceDirectory(ResourceDirectory* dir);

// Reading procedures.
int ReadEverything(std::FILE* file, ResourceDirectory* dir, void* data);
int ReadType(std::FILE* file, ResourceDirectory* dir, void* data);
int ReadName(std::FILE* file, ResourceDirectory* dir, void* data);
int Enumerate(std::FILE* file, ResourceDirectory* dir, void* data);

// Section operations.
int ParseResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                         const char* filter, int check);
int ReadResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                        const char* filter);
int SkipResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                        int check);
int EnumerateResourceSection(std::FILE* file, ResourceDirectory* dir, ResourceType* type,
                             ResourceEnumeration* enumeration, int check);

// ---- Lookup (Krims.cc) ----
const char* GetPath();
Stamp ReadFilesInPath(const char* path, const char* defaultPath, ReadProc proc, void* data);
Stamp MaxTimeInPath(const char* path, const char* defaultPath);
Stamp ReadFilesInDirectory(const char* directory, int directoryLength, ReadProc proc,
                           void* data);
int SetUpSavedPaths(const char* pathOverride, const char* defaultPath);
int CheckSavedPaths(const char* pathOverride, const char* defaultPath);
void FreeStorage(int everything);

}  // namespace krims

#endif  // KRIMS_KRIMSINT_HH
