// Fuzz target for the scanner and the binary encoding: the input is
// scanned token by token with its end known (as a string is) and again with
// the end unknown (as the context's input is, where a token that may go on
// waits), so that every form meets both "needs more" and "malformed".
// Nothing may crash, read outside the bytes, or loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "context.hh"
#include "lang/interp.hh"
#include "lang/scanner.hh"

namespace {

VGXContext Context() {
  static VGXContext c =
      XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vgx::Interp& in = *vgx::Ctx(Context())->interp;
  vgx::Obj save = in.DoSave();
  for (bool eof : {true, false}) {
    bool comment = false;
    size_t pos = 0;
    for (int tokens = 0; pos < size && tokens < 10000; ++tokens) {
      vgx::ScanResult r = vgx::ScanToken(in, data + pos, size - pos, eof, &comment);
      if (r.used > size - pos) __builtin_trap();  // consumed bytes it was not given
      if (r.status == vgx::kScanEOF || r.status == vgx::kScanMore) break;
      if (r.used == 0) __builtin_trap();  // no progress would loop forever
      pos += r.used;
      if (r.status == vgx::kScanToken) (void)vgx::ToDisplay(in, r.obj, true);
    }
  }
  in.os.clear();
  in.err_command = vgx::MakeNull();
  in.DoRestore(save);
  return 0;
}
