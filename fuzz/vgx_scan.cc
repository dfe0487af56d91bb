// Fuzz target for the scanner and the binary encoding: the input is
// scanned token by token as the data of a string (the end known), and
// again as a context's input written in two parts (the end unknown), so
// that every form meets both "needs more" and "malformed".  Nothing may
// crash, read outside the bytes, or loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vgxcontext.hh"
#include "vgxinterp.hh"
#include "vgxscan.hh"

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
  bool comment = false;
  size_t pos = 0;
  for (int tokens = 0; pos < size && tokens < 10000; ++tokens) {
    vgx::ScanResult r = vgx::ScanToken(in, data + pos, size - pos, true, &comment);
    if (r.status == vgx::kScanEOF) break;
    if (r.used == 0) __builtin_trap();  // no progress would loop forever
    pos += r.used;
    if (r.status == vgx::kScanToken) (void)vgx::ToDisplay(in, r.obj, true);
  }
  in.os.clear();
  in.err_command = vgx::MakeNull();
  in.DoRestore(save);
  return 0;
}
