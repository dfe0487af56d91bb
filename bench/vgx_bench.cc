// vgx benchmarks: the interpreter's simple operators on loops (items are
// operators executed) and binary object sequence decoding (items are
// objects decoded).
#include <benchmark/benchmark.h>

#include <string>

#include "context.hh"
#include "lang/interp.hh"

namespace {

// Owns one context made without display, drawable or callbacks; the destructor destroys it, so a
// Quiet must not be copied.
struct Quiet {
  VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr);
  ~Quiet() { VGXDestroyContext(c); }
  vgx::Interp& in() { return *vgx::Ctx(c)->interp; }
  void Run(const std::string& s) { VGXWritePostScript(c, s.data(), static_cast<unsigned>(s.size())); }
};

void Loop(benchmark::State& state, const char* setup, const char* body) {
  Quiet q;
  q.Run(std::string(setup) + "\n");
  // The for operator pushes its control value on each of the 100,000 passes, so a body has to
  // consume that one operand and leave nothing behind.
  std::string prog = std::string("0 1 99999 { ") + body + " } for\n";
  // Read after the setup has run, so only the loop's operators count.
  uint64_t before = q.in().ops_run;
  for (auto _ : state) q.Run(prog);
  state.SetItemsProcessed(static_cast<int64_t>(q.in().ops_run - before));
}

void BM_ForPop(benchmark::State& s) { Loop(s, "", "pop"); }
void BM_Arith(benchmark::State& s) { Loop(s, "", "3 add 2 mul 7 sub 4 idiv pop"); }
void BM_DictGetPut(benchmark::State& s) {
  Loop(s, "/d 100 dict def /k 1 def", "d exch /k exch put d /k get pop");
}
void BM_String(benchmark::State& s) {
  Loop(s, "/s (hello world) def /t 20 string def",
       "pop s 1 get pop s 2 5 getinterval pop t 0 s putinterval s length pop");
}
BENCHMARK(BM_ForPop);
BENCHMARK(BM_Arith);
BENCHMARK(BM_DictGetPut);
BENCHMARK(BM_String);

// A sequence of n literal integers and reals in nested arrays of 16: what
// user paths and wraps send.
std::string Sequence(int n) {
  std::string objs, arrays;
  int groups = n / 16;
  auto put = [](std::string* s, int type, int len, uint32_t v) {
    *s += static_cast<char>(type);
    *s += '\0';
    *s += static_cast<char>(len & 0xff);
    *s += static_cast<char>(len >> 8);
    for (int k = 0; k < 4; ++k) *s += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  // top level: one array per group, then a pop per group (executable "pop" = 117)
  std::string top;
  // Offsets count bytes from the first object, and 2 * groups top-level objects precede the
  // elements: with 64 groups, array 1 starts at 8 * (128 + 16) = 1152.
  for (int g = 0; g < groups; ++g) put(&top, 9, 16, static_cast<uint32_t>(8 * (2 * groups + 16 * g)));
  for (int g = 0; g < groups; ++g) put(&top, 0x83, 0xffff, 117);
  // Even elements are reals whose raw bits are i, not the number i.
  for (int i = 0; i < groups * 16; ++i) put(&arrays, i % 2 ? 1 : 2, 0, static_cast<uint32_t>(i));
  std::string body = top + arrays;
  std::string s;
  size_t len = 8 + body.size();
  s += static_cast<char>(129);
  // Zero here selects the long header with a four-byte length; 16384 elements make 147464 bytes,
  // too many for two.
  s += '\0';
  s += static_cast<char>((2 * groups) & 0xff);
  s += static_cast<char>((2 * groups) >> 8);
  for (int k = 0; k < 4; ++k) s += static_cast<char>((len >> (8 * k)) & 0xff);
  return s + body;
}

void BM_BinarySequence(benchmark::State& state) {
  Quiet q;
  std::string seq = Sequence(static_cast<int>(state.range(0)));
  // Arrays and pops count too: 1152 objects for an argument of 1024.
  size_t objects = (seq.size() - 8) / 8;
  for (auto _ : state) {
    // The restore gives back the arrays each pass allocates; the sequence pops all it pushes, so
    // the save object is on top again.
    q.Run("save\n");
    VGXBinObjSeqWrite(q.c, seq.data(), static_cast<unsigned>(seq.size()));
    q.Run(" restore\n");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * objects));
}
BENCHMARK(BM_BinarySequence)->Arg(1024)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
