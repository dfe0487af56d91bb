// Drawing: glyphs per second through VynDrawString8 against a raw
// XRenderCompositeString of the same codes from the same glyph set, the
// glyphs already uploaded and every call synced with the server; and the
// 8888 smooth blender's pixels per second against memcpy of the same image.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vynint.hh"

namespace {

using namespace vyn;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kText[] = "The quick brown fox jumps over the lazy dog, 0123456789 times!";
// sizeof counts the terminating NUL, so one is taken off: 62 characters, which is also the number
// of items each text iteration reports.
constexpr int kLen = sizeof kText - 1;

// Connection, pixmap, draw and font shared by both text benchmarks. The font is made last, so a
// null font stands for a missing display as well as a font that did not open, and callers need to
// test only that.
struct DrawSetup {
  Display* dpy = nullptr;
  Pixmap pm = 0;
  VynDraw* draw = nullptr;
  VynFont* font = nullptr;
  VynColor color{0xffffff, {0xffff, 0xffff, 0xffff, 0xffff}};
  std::vector<unsigned> glyphs;

  DrawSetup() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), 800, 40, static_cast<unsigned>(DefaultDepth(dpy, 0)));
    draw = VynDrawCreate(dpy, pm, DefaultVisual(dpy, 0), DefaultColormap(dpy, 0));
    ZtPattern* p = ZtPatternCreate();
    ZtPatternAddString(p, "file", kFont);
    ZtPatternAddInteger(p, "index", 0);
    ZtPatternAddDouble(p, "pixelsize", 14);
    // This face serves only to work out the charset for the pattern; it is released again before
    // the font is opened.
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kFont, 0, &face);
    ZtCharSet* cs = ZtFreeTypeCharSet(face, nullptr);
    ZtPatternAddCharSet(p, "charset", cs);
    ZtCharSetDestroy(cs);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    font = VynFontOpenPattern(dpy, p);
    if (!font) return;
    // The cast keeps a char from being sign-extended. These are the indices the library itself
    // picks, so the raw benchmark sends the same glyphs.
    for (int i = 0; i < kLen; i++) glyphs.push_back(VynCharIndex(dpy, font, static_cast<unsigned char>(kText[i])));
    // Upload every glyph and make the surface's objects before timing.
    VynDrawString8(draw, &color, font, 2, 30, reinterpret_cast<const unsigned char*>(kText), kLen);
    // Waits until the server has handled the setup requests, so none of that work falls into the
    // first timed iteration.
    XSync(dpy, False);
  }
  // Everything made on the connection goes before the connection itself. A null dpy means nothing
  // else was created.
  ~DrawSetup() {
    if (!dpy) return;
    if (font) VynFontClose(dpy, font);
    VynDrawDestroy(draw);
    XFreePixmap(dpy, pm);
    XCloseDisplay(dpy);
  }
};

void BM_VynDrawString8(benchmark::State& state) {
  DrawSetup s;
  if (!s.font) {
    state.SkipWithError("no display or font");
    return;
  }
  for (auto _ : state) {
    VynDrawString8(s.draw, &s.color, s.font, 2, 30, reinterpret_cast<const unsigned char*>(kText), kLen);
    // Xlib only queues requests; the round trip makes each iteration include the server's handling
    // of them.
    XSync(s.dpy, False);
  }
  state.SetItemsProcessed(state.iterations() * kLen);
}

void BM_RawCompositeString(benchmark::State& state) {
  DrawSetup s;
  if (!s.font) {
    state.SkipWithError("no display or font");
    return;
  }
  const VynFontRec* rec = Rec(s.font);
  // Both pictures are fetched before the loop, so the raw timing covers just the composite request
  // and the sync.
  const Picture dst = VynDrawPicture(s.draw);
  const Picture src = VynDrawSrcPicture(s.draw, &s.color);
  // The largest index decides the request's width: a single glyph at 0x100 or above sends the
  // whole string as 16-bit codes, and the narrowed c8 then goes unused.
  unsigned largest = 0;
  for (unsigned g : s.glyphs) largest = g > largest ? g : largest;
  std::vector<char> c8(s.glyphs.begin(), s.glyphs.end());
  std::vector<unsigned short> c16(s.glyphs.begin(), s.glyphs.end());
  for (auto _ : state) {
    if (largest <= 0xff)
      XRenderCompositeString8(s.dpy, PictOpOver, src, dst, rec->glyphFormat, rec->glyphSet, 0, 0, 2, 30, c8.data(), kLen);
    else
      XRenderCompositeString16(s.dpy, PictOpOver, src, dst, rec->glyphFormat, rec->glyphSet, 0, 0, 2, 30, c16.data(),
                               kLen);
    XSync(s.dpy, False);
  }
  state.SetItemsProcessed(state.iterations() * kLen);
}

// A 256 x 64 image of 32-bit pixels and a glyph of the same size.
struct BlendSetup {
  static constexpr int kW = 256, kH = 64;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0x204080);
  std::vector<uint32_t> copy = std::vector<uint32_t>(kW * kH);
  std::vector<unsigned char> coverage = std::vector<unsigned char>(kW * kH);
  // Points into pixels, as glyph does into coverage, so neither vector may be resized.
  XImage image{};
  VynGlyph glyph{};
  BlendSetup() {
    // A fixed seed gives every run the same coverage.
    std::srand(1);
    for (auto& c : coverage) c = static_cast<unsigned char>(std::rand());
    image.width = kW;
    image.height = kH;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels.data());
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = kW * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    // Derives the image's access functions from the fields above, so it has to follow them.
    XInitImage(&image);
    glyph.metrics.width = kW;
    glyph.metrics.height = kH;
    glyph.bitmap = coverage.data();
  }
};

void BM_Smooth8888(benchmark::State& state) {
  BlendSetup s;
  // Alpha 0x8000 is about half, so even full coverage still mixes with the destination. The pixels
  // are not reset, so each pass blends over the last one's result.
  const VynColor translucent{0, {0x6000, 0x2000, 0x4000, 0x8000}};
  for (auto _ : state) {
    _VynSmoothGlyphGray8888(&s.image, &s.glyph, 0, 0, &translucent);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * BlendSetup::kW * BlendSetup::kH);
}

void BM_Memcpy(benchmark::State& state) {
  BlendSetup s;
  for (auto _ : state) {
    std::memcpy(s.copy.data(), s.pixels.data(), s.pixels.size() * 4);
    benchmark::DoNotOptimize(s.copy.data());
    // Makes the compiler treat the copied bytes as read, so repeated copies are not dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BlendSetup::kW * BlendSetup::kH);
}

// Wall time is used for the text runs because waiting on the server costs this process no CPU
// time; the two below work purely in memory.
BENCHMARK(BM_VynDrawString8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawCompositeString)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Smooth8888)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
