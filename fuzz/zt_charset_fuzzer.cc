// Fuzz target for the charset text reader: any byte string (up to its first
// NUL) is read with ZtNameParseCharSet.  A set that comes back must keep the
// charset invariants (constant, pages strictly ascending, no empty page),
// and writing it and reading the text again must give the very same shared
// set.  Nothing may crash, overrun or leak.
#include "fuzz_quiet.hh"

#include <zenolib/zenolib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZtCharSet* cs = ZtNameParseCharSet(text.c_str());
  if (!cs) return 0;
  Check(cs->constant && cs->num >= 0);
  for (int i = 0; i < cs->num; i++) {
    Check(i == 0 || cs->numbers[i - 1] < cs->numbers[i]);
    uint32_t any = 0;
    for (uint32_t w : cs->leaves[i]->map) any |= w;
    Check(any != 0);
  }
  ZtStrBuf buf;
  ZtStrBufInit(&buf, nullptr, 0);
  Check(ZtNameUnparseCharSet(&buf, cs));
  char* again = ZtStrBufDone(&buf);
  Check(again != nullptr);
  Check(ZtNameParseCharSet(again) == cs);
  std::free(again);
  ZtCharSetDestroy(cs);  // ignored: shared sets live on
  return 0;
}
