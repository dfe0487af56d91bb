// Text at varying positions against text at one: 60,000 glyphs of running
// text (1000 lines of 60), in a fresh context each time whose glyph
// outlines are already cached.  "one" starts every line at the same point,
// so after the first line every glyph lands where it landed before;
// "varying" starts each line at a new point, in x and y, within a pixel,
// as the lines of real documents do.  The benchmark's time is the varying
// run's; the counter "ratio" is varying / one, judged against 2.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <vgx/vgx.h>

#include <chrono>
#include <string>

#include "vgx_target.hh"

namespace {

using zx_bench::Target;

constexpr char kSetup[] =
    "/Times-Roman findfont 11 scalefont setfont\n"
    "/line (Pack my box with five dozen liquor jugs; THE QUICK BROWN FOX.) def\n"
    "5 10 moveto line show\n";
// Lines 0.487 points apart; each varying line moves on by an irrational-ish
// fraction of a pixel in x and y.
constexpr char kOne[] = "0 1 999 { pop 5 10 moveto line show } for\n";
constexpr char kVarying[] =
    "0 1 999 { dup 0.6180339 mul dup floor sub 5 add exch 0.487 mul 10 add moveto line show } for\n";

double Seconds(const char* ps) {
  Target t(600, 512);
  if (!t.ctxt) return -1;
  t.Run(kSetup);
  t.Sync();
  auto start = std::chrono::steady_clock::now();
  t.Run(ps);
  t.Sync();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TextPositions(benchmark::State& state) {
  double one = 0, varying = 0;
  for (auto _ : state) {
    double o = Seconds(kOne), v = Seconds(kVarying);
    if (o < 0 || v < 0) return state.SkipWithError("no display");
    one += o;
    varying += v;
    state.SetIterationTime(v);
  }
  state.counters["one_ms"] = 1e3 * one / static_cast<double>(state.iterations());
  state.counters["varying_ms"] = 1e3 * varying / static_cast<double>(state.iterations());
  state.counters["ratio"] = varying / one;
  state.SetItemsProcessed(state.iterations() * 60000);
}
BENCHMARK(BM_TextPositions)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
