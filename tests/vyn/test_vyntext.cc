// Text drawn through each route, read back from the server and compared
// pixel by pixel with a reference the test composes from FreeType's glyph
// images: Render composites all glyphs of a call through one mask (the
// coverage of the glyphs added up), the core route blends glyph after
// glyph with the same over arithmetic, or sets the pixels of coverage of
// one half and more when it draws sharp.  The same program runs against
// servers of 24 bits with and without Render, 16 (565) and 15 (555) bits,
// and 8 bits (PseudoColor, where everything is sharp).
#include "vyn_testing.hh"

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;

constexpr int kW = 150, kH = 30, kX = 3, kY = 21, kSize = 15;
constexpr char kText[] = "Vyn ag@W;";

// A pixmap of the screen's depth, filled with bg, and a surface on it.
class Surface {
 public:
  Surface(Display* dpy, unsigned long bg) : dpy_(dpy) {
    const int s = DefaultScreen(dpy);
    pm_ = XCreatePixmap(dpy, RootWindow(dpy, s), kW, kH, static_cast<unsigned>(DefaultDepth(dpy, s)));
    GC gc = XCreateGC(dpy, pm_, 0, nullptr);
    XSetForeground(dpy, gc, bg);
    XFillRectangle(dpy, pm_, gc, 0, 0, kW, kH);
    XFreeGC(dpy, gc);
    draw_ = VynDrawCreate(dpy, pm_, DefaultVisual(dpy, s), DefaultColormap(dpy, s));
  }
  ~Surface() {
    VynDrawDestroy(draw_);
    XFreePixmap(dpy_, pm_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  VynDraw* draw() const { return draw_; }
  Pixmap pixmap() const { return pm_; }

 private:
  Display* dpy_;
  Pixmap pm_;
  VynDraw* draw_;
};

enum class Route { kRender, kCore };

struct TextCase {
  Route route;
  Kind kind;
  bool translucent;
};

const char* RouteName(Route r) { return r == Route::kRender ? "render" : "core"; }

// The pixels the reference expects on a surface of layout filled with bg.
std::vector<unsigned long> Reference(Display* dpy, const TextCase& k, const VynColor& color, unsigned long bg,
                                     const std::vector<Canvas>& glyphs) {
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  const bool truecolor = visual->c_class == TrueColor;
  const Layout layout{visual->red_mask, visual->green_mask, visual->blue_mask};
  const bool sub = KindRgba(k.kind) != 0;
  std::vector<unsigned long> out(static_cast<std::size_t>(kW) * kH);
  // Sharp: neither anti-aliased nor translucent, or no software blending
  // possible on this visual.
  const bool sharp = !truecolor || (k.kind == Kind::kMono && !k.translucent);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      unsigned long& px = out[static_cast<std::size_t>(y) * kW + x];
      px = bg;
      if (k.route == Route::kRender) {
        // One mask of the coverage added up, then one blend.
        uint32_t mr = 0, mg = 0, mb = 0;
        for (const Canvas& g : glyphs) {
          uint32_t r, gg, b;
          ChannelCoverage(g.get(x, y), sub, &r, &gg, &b);
          mr = std::min(255u, mr + r);
          mg = std::min(255u, mg + gg);
          mb = std::min(255u, mb + b);
        }
        const uint32_t mask = sub ? (mr << 16 | mg << 8 | mb) : mr;
        px = layout.pack(Over(color.color, mask, sub, layout.split(bg)));
      } else if (sharp) {
        for (const Canvas& g : glyphs) {
          const uint32_t v = g.get(x, y);
          if (sub ? (v & 0x80000000u) != 0 : v >= 0x80) px = color.pixel;
        }
      } else if (k.kind == Kind::kMono) {
        // A translucent mono glyph writes the colour into its set bits.
        for (const Canvas& g : glyphs)
          if (g.get(x, y)) px = layout.pack(Rgb8{color.color.red >> 8u & 0xffu, color.color.green >> 8u & 0xffu, color.color.blue >> 8u & 0xffu});
      } else {
        Rgb8 d = layout.split(bg);
        for (const Canvas& g : glyphs)
          if (g.get(x, y)) d = Over(color.color, g.get(x, y), sub, d);
        px = layout.pack(d);
      }
    }
  }
  return out;
}

TEST(VynText, EachRouteDrawsWhatTheReferenceComposes) {
  Connection c;
  ASSERT_TRUE(c.get());
  const int s = DefaultScreen(c.get());
  Visual* visual = DefaultVisual(c.get(), s);
  const Colormap cmap = DefaultColormap(c.get(), s);
  TestFace face(kDejaVuSans);
  ASSERT_TRUE(face.get());

  std::vector<TextCase> cases;
  for (Route route : {Route::kRender, Route::kCore}) {
    // Render onto an indexed visual maps colours through the colormap, which
    // the reference does not model.
    if (route == Route::kRender && (!VynDefaultHasRender(c) || visual->c_class != TrueColor)) continue;
    for (Kind kind : {Kind::kGrey, Kind::kMono, Kind::kRgb, Kind::kBgr})
      for (bool translucent : {false, true}) cases.push_back({route, kind, translucent});
  }
  // Colours, premultiplied as Render takes them; the background is a
  // colour every layout holds exactly.
  const XRenderColor opaque{0x1000, 0xe000, 0x3000, 0xffff};
  const XRenderColor translucent{0x6000, 0x2000, 0x4000, 0x8000};
  VynColor bg;
  const XRenderColor bgc{0x2100, 0x4100, 0xc600, 0xffff};
  ASSERT_TRUE(VynColorAllocValue(c, visual, cmap, &bgc, &bg));

  for (const TextCase& k : cases) {
    SCOPED_TRACE(std::string(RouteName(k.route)) + " " + KindName(k.kind) + (k.translucent ? " translucent" : ""));
    VynColor color;
    ASSERT_TRUE(VynColorAllocValue(c, visual, cmap, k.translucent ? &translucent : &opaque, &color));
    ZtPattern* p = GlyphPattern(k.kind, kSize, false);
    ZtPatternAddBool(p, "render", k.route == Route::kRender ? ZtTrue : ZtFalse);
    OpenFont font(c, p);
    ASSERT_TRUE(font.get());
    ASSERT_EQ(font.rec()->glyphFormat != nullptr, k.route == Route::kRender);
    Surface surface(c, bg.pixel);
    ASSERT_TRUE(surface.draw());
    // Glyph indices straight from the face: the font has no coverage set.
    std::vector<unsigned> gids;
    for (const char* t = kText; *t; t++) gids.push_back(FT_Get_Char_Index(face.get(), static_cast<unsigned char>(*t)));
    VynDrawGlyphs(surface.draw(), &color, font, kX, kY, gids.data(), static_cast<int>(gids.size()));
    const std::vector<unsigned long> got = ReadPixels(c, surface.pixmap(), kW, kH);
    const std::vector<unsigned long> want =
        Reference(c, k, color, bg.pixel, TextCoverage(face.get(), k.kind, kSize, kText, kW, kH, kX, kY));
    std::string report;
    EXPECT_EQ(CountPixelDifferences(got, want, kW, &report), 0) << report;
    EXPECT_NE(got, std::vector<unsigned long>(got.size(), bg.pixel));  // something was drawn
    if (visual->c_class != TrueColor) VynColorFree(c, visual, cmap, &color);
  }
  if (visual->c_class != TrueColor) VynColorFree(c, visual, cmap, &bg);
}

}  // namespace
