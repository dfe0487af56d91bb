// Painting through the interpreter: fills of large and small paths, text
// of a cached font, images, and whole files at 72 and 300 dpi, each into a
// pixmap of a private Xvfb over libvgx's public interface.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <vgx/vgx.h>

#include <string>

#include "vgx_document.hh"
#include "vgx_target.hh"

namespace {

using zx_bench::Target;

// Fill rate: Arg 0 one 500x500 square (a rotated one with Arg 1), Arg 2 a
// thousand 4x4 squares; pixels per second.
void BM_Fill(benchmark::State& state) {
  Target t(512, 512);
  if (!t.ctxt) return state.SkipWithError("no display");
  std::string ps;
  int64_t pixels = 0;
  switch (state.range(0)) {
    case 0: ps = "0 0 500 500 rectfill\n"; pixels = 250000; break;
    case 1: ps = "gsave 256 0 translate 45 rotate 0 0 350 350 rectfill grestore\n"; pixels = 245000; break;
    default:
      ps = "0 1 999 { dup 31 mod 16 mul exch 31 idiv 16 mul 4 4 rectfill } for\n";
      pixels = 16000;
  }
  for (auto _ : state) {
    t.Run(ps);
    t.Sync();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_Fill)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same large square sent by the client itself: the floor.
void BM_FillFloor(benchmark::State& state) {
  Target t(512, 512);
  if (!t.dpy) return state.SkipWithError("no display");
  for (auto _ : state) {
    XFillRectangle(t.dpy, t.pm, t.gc, 0, 12, 500, 500);
    t.Sync();
  }
  state.SetItemsProcessed(state.iterations() * 250000);
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMicrosecond);

// Glyphs shown per second once the font's glyphs are cached: lines that
// start on the same place within a pixel (Arg 0), so the glyphs' pixels
// are reused, or each at a new one (Arg 1), so every glyph is scan
// converted again.
void BM_ShowCachedGlyphs(benchmark::State& state) {
  Target t(512, 512);
  if (!t.ctxt) return state.SkipWithError("no display");
  t.Run("/Times-Roman findfont 12 scalefont setfont /line (The quick brown fox jumps over the lazy dog 0123456789) def\n"
        "0 500 moveto line show /shift 0 def\n");
  const std::string ps = state.range(0) ? "0 1 39 { /shift shift 0.00731 add dup floor sub def 5 shift add exch 12 mul 10.37 "
                                          "shift add add moveto line show } for\n"
                                        : "0 1 39 { 5 exch 12 mul 10 add moveto line show } for\n";
  for (auto _ : state) {
    t.Run(ps);
    t.Sync();
  }
  state.SetItemsProcessed(state.iterations() * 40 * 54);
}
BENCHMARK(BM_ShowCachedGlyphs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Image pixels per second: a 256x256 8-bit RGB image from a string,
// painted at its size (Arg 0) or rotated by 30 degrees (Arg 30).
void BM_Image(benchmark::State& state) {
  Target t(512, 512);
  if (!t.ctxt) return state.SkipWithError("no display");
  t.Run("/samples 196608 string def 0 1 196607 { samples exch dup 251 mod put } for\n");
  const std::string ps = "gsave 128 128 translate " + std::to_string(state.range(0)) +
                         " rotate 256 256 scale 256 256 8 [256 0 0 -256 0 256] samples false 3 colorimage grestore\n";
  for (auto _ : state) {
    t.Run(ps);
    t.Sync();
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Image)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);

// A whole file at a resolution: the bounding box's pixmap, the file
// written at once, as vgx-render does.
void BM_File(benchmark::State& state, const char* name) {
  const zx_bench::Document d(name);
  if (d.text.empty()) return state.SkipWithError("file missing");
  const double dpi = static_cast<double>(state.range(0));
  Target t(d.Width(dpi), d.Height(dpi));
  if (!t.ctxt) return state.SkipWithError("no display");
  const std::string prologue = d.Prologue(dpi);
  for (auto _ : state) {
    t.Run(prologue);
    t.Run(d.text);
    t.Sync();
  }
}
BENCHMARK_CAPTURE(BM_File, tiger, "tiger.eps")->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_File, golfer, "golfer.eps")->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_File, escher, "escher.ps")->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_File, policy, "policy.ps")->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_File, useafm, "useafm.eps")->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_File, zero_bb_trailer, "zero_bb_trailer.eps")->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
