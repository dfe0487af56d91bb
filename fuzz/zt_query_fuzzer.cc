// Fuzz target for the font file query: the input becomes a font file
// (in memory, reached by path through /proc) and every face FreeType opens
// is queried.  Each pattern must be whole (the file and index it was asked
// for, a charset, outline equal to scalable, strikes only for bitmap faces,
// a non-empty family), and its name text, which is what the file cache
// keeps, must give back the very same pattern once the scanned file is
// added: everything but "source", which names do not carry.  Nothing may
// crash, overrun, loop or leak.
#include "fuzz_quiet.hh"

#include <zenolib/zenolib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "ztpat.hh"

namespace {

constexpr int kMaxFaces = 4;  // enough to walk into a collection

int g_fd = -1;
std::string g_path;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckFace(ZtPattern* p, int id) {
  const char* file = nullptr;
  int index = -1;
  ZtBool outline, scalable;
  ZtCharSet* cs = nullptr;
  const char* family = nullptr;
  Check(ZtPatternGetString(p, "file", 0, &file) == ZtResultMatch && g_path == file);
  Check(ZtPatternGetInteger(p, "index", 0, &index) == ZtResultMatch && index == id);
  Check(ZtPatternGetBool(p, "outline", 0, &outline) == ZtResultMatch);
  Check(ZtPatternGetBool(p, "scalable", 0, &scalable) == ZtResultMatch && outline == scalable);
  Check(ZtPatternGetCharSet(p, "charset", 0, &cs) == ZtResultMatch && cs);
  Check(ZtPatternGetString(p, "family", 0, &family) == ZtResultMatch && *family);
  Check((ZtPatternFindElt(p, "antialias") != nullptr) == !scalable);

  // The cache's round trip: name text, parsed, with the scanned file.
  char* text = ZtNameUnparse(p);
  Check(text != nullptr);
  ZtPattern* back = ZtNameParse(text);
  Check(back != nullptr && ZtPatternAddString(back, "file", file));
  Check(ZtPatternDel(p, "source"));
  Check(ZtPatternEqual(p, back));
  ZtPatternDestroy(back);
  std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_fd = memfd_create("zt_query_fuzzer", 0);
  Check(g_fd >= 0);
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  Check(ftruncate(g_fd, 0) == 0);
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(g_fd, data + done, size - done, static_cast<off_t>(done));
    Check(n > 0);
    done += static_cast<size_t>(n);
  }
  int count = 0;
  for (int id = 0; id < kMaxFaces; id++) {
    ZtPattern* p = ZtFreeTypeQuery(g_path.c_str(), id, nullptr, &count);
    if (!p) break;
    CheckFace(p, id);
    ZtPatternDestroy(p);
    if (id + 1 >= count) break;
  }
  return 0;
}
