// Whole PostScript programs with painting on: the input is run in a
// context without a display whose painting is scan converted into a page
// that keeps nothing, with a bound on the operators run, so paths, strokes,
// clips, images, patterns and text are all exercised on hostile operands.
#include <cstddef>
#include <cstdint>

#include "fuzz_quiet.hh"
#include "context.hh"
#include "paint/bridge.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  vgx::TestPaintWithoutDisplay(200, 200);
  VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 200, nullptr, nullptr, nullptr);
  if (!c) return 0;
  vgx::Ctx(c)->interp->step_budget = 20000;
  VGXWritePostScript(c, reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
  VGXDestroyContext(c);
  return 0;
}
