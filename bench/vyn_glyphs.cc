// Glyph loading: VynFontLoadGlyphs over 256 glyphs of DejaVu Sans at 16
// pixels against raw FreeType (FT_Load_Glyph and FT_Outline_Get_Bitmap into
// a cleared buffer of the outline's box) for the same glyphs, in mono, grey
// and sub-pixel (rgb) rendering.  The library's loads use core fonts, whose
// images stay in client memory, so no upload is measured; the upload into a
// Render glyph set is measured on its own, synced with the server.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vynint.hh"

namespace {

using namespace vyn;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixelSize = 16;
constexpr int kGlyphs = 256;

enum Kind { kMono = 0, kGrey = 1, kRgb = 2 };
const char* const kKindNames[] = {"mono", "grey", "rgb"};

Display* BenchDisplay() {
  static Display* dpy = XOpenDisplay(nullptr);
  return dpy;
}

VynFont* OpenFont(Display* dpy, Kind kind, bool render) {
  ZtPattern* p = ZtPatternCreate();
  ZtPatternAddString(p, "file", kFont);
  ZtPatternAddInteger(p, "index", 0);
  ZtPatternAddDouble(p, "pixelsize", kPixelSize);
  ZtPatternAddBool(p, "render", render ? ZtTrue : ZtFalse);
  ZtPatternAddBool(p, "antialias", kind == kMono ? ZtFalse : ZtTrue);
  if (kind == kRgb) ZtPatternAddInteger(p, "rgba", 1);
  ZtPatternAddInteger(p, "maxglyphmemory", 0);  // keep every glyph of the run
  VynFont* font = VynFontOpenPattern(dpy, p);
  if (!font) ZtPatternDestroy(p);
  return font;
}

std::vector<unsigned> GlyphList() {
  std::vector<unsigned> g;
  for (unsigned i = 1; i <= kGlyphs; i++) g.push_back(i);
  return g;
}

// Empties the glyph slots and makes fresh records, as the checks before a
// load do (without their automatic load at 256).
void Reset(Display* dpy, VynFont* font, const std::vector<unsigned>& glyphs) {
  VynFontUnloadGlyphs(dpy, font, glyphs.data(), kGlyphs);
  unsigned missing[kMaxMissing];
  for (unsigned g : glyphs) {
    int n = 0;
    VynFontCheckGlyph(dpy, font, True, g, missing, &n);
  }
}

void RunLoad(benchmark::State& state, bool render) {
  Display* dpy = BenchDisplay();
  const Kind kind = static_cast<Kind>(state.range(0));
  VynFont* font = dpy ? OpenFont(dpy, kind, render) : nullptr;
  if (!font) {
    state.SkipWithError("no display or font");
    return;
  }
  const std::vector<unsigned> glyphs = GlyphList();
  for (auto _ : state) {
    state.PauseTiming();
    Reset(dpy, font, glyphs);
    if (render) XSync(dpy, False);
    state.ResumeTiming();
    VynFontLoadGlyphs(dpy, font, True, glyphs.data(), kGlyphs);
    if (render) XSync(dpy, False);
  }
  state.SetLabel(kKindNames[kind]);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  VynFontClose(dpy, font);
}

void BM_VynLoadGlyphs(benchmark::State& state) { RunLoad(state, false); }
void BM_VynLoadGlyphsUpload(benchmark::State& state) { RunLoad(state, true); }

void BM_FreeTypeRaw(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kFont, 0, &face) != 0) {
    state.SkipWithError("no FreeType face");
    return;
  }
  FT_Set_Char_Size(face, kPixelSize * 64, kPixelSize * 64, 0, 0);
  const FT_Int32 flags = kind == kMono ? FT_LOAD_DEFAULT : FT_LOAD_NO_BITMAP;
  const FT_Matrix stretch{0x30000, 0, 0, 0x10000};
  std::vector<unsigned char> buffer(1 << 16);
  for (auto _ : state) {
    for (unsigned g = 1; g <= kGlyphs; g++) {
      if (FT_Load_Glyph(face, g, flags) != 0) continue;
      FT_Outline* outline = &face->glyph->outline;
      if (kind == kRgb) FT_Outline_Transform(outline, &stretch);
      FT_BBox box;
      FT_Outline_Get_CBox(outline, &box);
      box.xMin &= ~63;
      box.yMin &= ~63;
      box.xMax = (box.xMax + 63) & ~63;
      box.yMax = (box.yMax + 63) & ~63;
      FT_Bitmap bm{};
      bm.width = static_cast<unsigned>((box.xMax - box.xMin) >> 6);
      bm.rows = static_cast<unsigned>((box.yMax - box.yMin) >> 6);
      bm.pitch = kind == kMono ? static_cast<int>(((bm.width + 31) & ~31u) / 8) : static_cast<int>((bm.width + 3) & ~3u);
      bm.num_grays = 256;
      bm.pixel_mode = kind == kMono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
      const std::size_t size = static_cast<std::size_t>(bm.pitch) * bm.rows;
      if (size > buffer.size()) buffer.resize(size);
      std::memset(buffer.data(), 0, size);
      bm.buffer = buffer.data();
      FT_Outline_Translate(outline, -box.xMin, -box.yMin);
      FT_Outline_Get_Bitmap(lib, outline, &bm);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetLabel(kKindNames[kind]);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

BENCHMARK(BM_VynLoadGlyphs)->DenseRange(kMono, kRgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeRaw)->DenseRange(kMono, kRgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VynLoadGlyphsUpload)->DenseRange(kMono, kRgb)->Unit(benchmark::kMicrosecond);

}  // namespace
