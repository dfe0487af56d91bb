// Atomic file update: the per-user font cache may be rewritten by several
// processes of one user at once.  A writer takes a lock file beside the
// target (made by linking a uniquely named temporary file, so exactly one of
// several competing writers wins), writes the new contents beside the target,
// and renames them over it, so readers always see a whole file, flushed to
// the disk first so that a crash cannot leave the name on a short file.  A lock left
// by a writer that died is broken once it is ten minutes old.
#include "ztint.hh"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kNewSuffix[] = ".NEW";
constexpr char kLockSuffix[] = ".LCK";
constexpr char kTmpSuffix[] = ".TMP-XXXXXX";
// A lock older than this is taken to belong to a writer that died.
constexpr time_t kStaleLockSeconds = 10 * 60;

}  // namespace

// The handle and its four names live in one block.
struct _ZtAtomic {
  char* file;
  char* newFile;
  char* lockFile;
  char* tmpFile;
};

extern "C" ZtAtomic* ZtAtomicCreate(const char* file) {
  const size_t len = std::strlen(file);
  const size_t new_len = len + 1 + sizeof kNewSuffix;
  const size_t lck_len = len + 1 + sizeof kLockSuffix;
  const size_t tmp_len = len + 1 + sizeof kTmpSuffix;
  auto* atomic = static_cast<ZtAtomic*>(
      zt::Malloc(sizeof(ZtAtomic) + len + 1 + new_len + lck_len + tmp_len));
  if (!atomic) return nullptr;
  char* names = reinterpret_cast<char*>(atomic + 1);
  atomic->file = names;
  std::memcpy(atomic->file, file, len + 1);
  atomic->newFile = atomic->file + len + 1;
  std::snprintf(atomic->newFile, new_len, "%s%s", file, kNewSuffix);
  atomic->lockFile = atomic->newFile + new_len;
  std::snprintf(atomic->lockFile, lck_len, "%s%s", file, kLockSuffix);
  atomic->tmpFile = atomic->lockFile + lck_len;
  atomic->tmpFile[0] = '\0';
  return atomic;
}

// Writes our process id into a fresh temporary file; false (and nothing
// left behind) when that cannot be done.
static bool ztatomic_write_tmp(ZtAtomic* atomic) {
  const size_t len = std::strlen(atomic->file);
  std::snprintf(atomic->tmpFile, len + 1 + sizeof kTmpSuffix, "%s%s", atomic->file, kTmpSuffix);
  int fd = mkstemp(atomic->tmpFile);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(atomic->tmpFile);
    return false;
  }
  int written = std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
  if (std::fclose(f) != 0 || written <= 0) {
    unlink(atomic->tmpFile);
    return false;
  }
  return true;
}

extern "C" ZtBool ZtAtomicLock(ZtAtomic* atomic) {
  for (;;) {
    if (!ztatomic_write_tmp(atomic)) return ZtFalse;
    int rc = zt::Link(atomic->tmpFile, atomic->lockFile);
    unlink(atomic->tmpFile);
    if (rc == 0) {
      unlink(atomic->newFile);  // a previous writer's debris
      return ZtTrue;
    }
    struct stat st;
    if (stat(atomic->lockFile, &st) != 0) return ZtFalse;
    if (std::time(nullptr) - st.st_mtime <= kStaleLockSeconds) return ZtFalse;
    if (unlink(atomic->lockFile) != 0) return ZtFalse;
  }
}

extern "C" char* ZtAtomicNewFile(ZtAtomic* atomic) { return atomic->newFile; }

extern "C" char* ZtAtomicOrigFile(ZtAtomic* atomic) { return atomic->file; }

// The new file reaches the disk before it takes the name: after a crash
// the name holds the old contents or the whole new ones, never a file the
// rename reached and the data did not.
extern "C" ZtBool ZtAtomicReplaceOrig(ZtAtomic* atomic) {
  const int fd = open(atomic->newFile, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return ZtFalse;
  const bool synced = fsync(fd) == 0;
  if (close(fd) != 0 || !synced) return ZtFalse;
  return std::rename(atomic->newFile, atomic->file) == 0 ? ZtTrue : ZtFalse;
}

extern "C" void ZtAtomicDeleteNew(ZtAtomic* atomic) { unlink(atomic->newFile); }

extern "C" void ZtAtomicUnlock(ZtAtomic* atomic) { unlink(atomic->lockFile); }

extern "C" void ZtAtomicDestroy(ZtAtomic* atomic) { zt::Free(atomic); }
