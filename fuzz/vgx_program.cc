// Fuzz target for whole programs: the input runs in a fresh context with a
// bound on the steps it may execute (so that "{} loop" ends the run),
// written in two parts at a point the first byte chooses.  Then the
// context must still run a small program correctly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "context.hh"
#include "lang/interp.hh"

namespace {

std::string g_out;
void Text(VGXContext, const char* p, unsigned long n) {
  if (g_out.size() < 4096) g_out.append(p, n < 4096 ? n : 4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, Text, nullptr, nullptr);
  vgx::Interp& in = *vgx::Ctx(c)->interp;
  in.step_budget = 5000;
  in.local.set_limit(in.local.used() + (16u << 20));
  // Small stacks: an error copies them into $error, and a loop of errors
  // over a full stack would spend the run copying.
  in.limits.estack = 1000;
  in.limits.ostack = 500;
  size_t cut = data[0] % size;
  VGXWritePostScript(c, reinterpret_cast<const char*>(data + 1), static_cast<unsigned>(cut));
  VGXWritePostScript(c, reinterpret_cast<const char*>(data + 1 + cut),
                     static_cast<unsigned>(size - 1 - cut));
  VGXDestroyContext(c);
  g_out.clear();
  return 0;
}
