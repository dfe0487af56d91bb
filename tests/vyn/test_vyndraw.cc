// Drawing surfaces and colours against a private Xvfb with Render: bitmap
// surfaces, the source-picture cache, clipping, the subwindow mode,
// rectangles, the text entry points and their buffers, runs of positioned
// glyphs in fonts of both routes, and colour allocation.
#include "vyn_testing.hh"

#include <set>

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;

// A pixmap with a surface on it, filled with pixel.
struct PixmapSurface {
  // The connection is borrowed and must outlive this object; the pixmap and the surface are owned.
  Display* dpy;
  Pixmap pm;
  VynDraw* draw;
  int w, h;
  PixmapSurface(Display* d, int width, int height, unsigned depth, unsigned long pixel, bool bitmap = false)
      : dpy(d), w(width), h(height) {
    pm = XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(w), static_cast<unsigned>(h), depth);
    Fill(pixel);
    // A bitmap surface needs depth 1. The other kind takes the default visual, so drawing through
    // it needs a pixmap of that visual's depth; a pixmap of another depth can still lend its id to
    // a surface made elsewhere.
    draw = bitmap ? VynDrawCreateBitmap(d, pm)
                  : VynDrawCreate(d, pm, DefaultVisual(d, DefaultScreen(d)), DefaultColormap(d, DefaultScreen(d)));
  }
  ~PixmapSurface() {
    // The surface goes first, so that it does not outlive the pixmap it refers to.
    VynDrawDestroy(draw);
    XFreePixmap(dpy, pm);
  }
  // A copy would destroy the same surface and pixmap a second time.
  PixmapSurface(const PixmapSurface&) = delete;
  PixmapSurface& operator=(const PixmapSurface&) = delete;
  // Paints with a GC of its own, so a clip set on the surface does not hold it back and the whole
  // pixmap is reset between drawings.
  void Fill(unsigned long pixel) {
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XSetForeground(dpy, gc, pixel);
    XFillRectangle(dpy, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(dpy, gc);
  }
  std::vector<unsigned long> Pixels() const { return ReadPixels(dpy, pm, w, h); }
  // Reads the whole pixmap back for one pixel, row by row: (3, 3) in a width of 10 is index 33.
  // The coordinates are not checked.
  unsigned long At(int x, int y) const { return Pixels()[static_cast<std::size_t>(y) * w + x]; }
};

// The channels are passed on as given, so a translucent colour has to come already multiplied by
// its alpha. On the TrueColor visual used here there is nothing to free afterwards.
VynColor Color(Display* dpy, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  VynColor c{};
  const XRenderColor rc{r, g, b, a};
  VynColorAllocValue(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), DefaultColormap(dpy, DefaultScreen(dpy)), &rc, &c);
  return c;
}

// Builds the request that picks the drawing route: render true takes glyphs through Render, false
// through the core protocol. The character set is read from the font file itself, and the caller
// receives the pattern.
ZtPattern* SansWithCoverage(int size, bool render) {
  ZtPattern* p = FilePattern(kDejaVuSans, size);
  TestFace face(kDejaVuSans);
  ZtCharSet* cs = ZtFreeTypeCharSet(face.get(), nullptr);
  ZtPatternAddCharSet(p, "charset", cs);
  ZtCharSetDestroy(cs);
  ZtPatternAddBool(p, "render", render ? ZtTrue : ZtFalse);
  return p;
}

// Counts partly covered edge pixels as well, since a pixel need only differ from the background.
int Inked(const std::vector<unsigned long>& px, unsigned long bg) {
  return static_cast<int>(std::count_if(px.begin(), px.end(), [bg](unsigned long v) { return v != bg; }));
}

// ---- Surfaces -----------------------------------------------------------------------

TEST(VynDraw, SurfacesKnowTheirDrawableAndMakeServerObjectsOnDemand) {
  Connection c;
  ASSERT_TRUE(c.get());
  PixmapSurface s(c, 20, 10, 24, 0);
  VynDraw* d = s.draw;
  EXPECT_EQ(VynDrawDisplay(d), c.get());
  EXPECT_EQ(VynDrawDrawable(d), s.pm);
  EXPECT_EQ(VynDrawVisual(d), DefaultVisual(c.get(), 0));
  EXPECT_EQ(VynDrawColormap(d), DefaultColormap(c.get(), 0));
  // The depth is 0 until somebody asks; the next call finds 24 and the surface remembers it.
  EXPECT_EQ(d->depth, 0u);
  EXPECT_EQ(VynDrawDepth(d), 24u);
  EXPECT_EQ(VynDrawBitsPerPixel(d), 32u);
  EXPECT_EQ(d->picture, 0u);
  const Picture pict = VynDrawPicture(d);
  EXPECT_NE(pict, 0u);
  EXPECT_EQ(VynDrawPicture(d), pict);
  const Pixmap other = XCreatePixmap(c, DefaultRootWindow(c.get()), 5, 5, 24);
  // The picture and the GC belong to the old drawable and are dropped, to be made again on demand.
  // The depth is not looked up again.
  VynDrawChange(d, other);
  EXPECT_EQ(d->picture, 0u);
  EXPECT_EQ(d->gc, nullptr);
  EXPECT_EQ(VynDrawDepth(d), 24u);  // kept
  // Back to the first pixmap before the other one is freed, or the surface would be left with a
  // dead drawable.
  VynDrawChange(d, s.pm);
  XFreePixmap(c, other);

  PixmapSurface alpha(c, 4, 4, 8, 0);
  // Only the pixmap of the helper is used here; this second surface on it holds alpha alone and
  // must be destroyed before the helper frees the pixmap.
  VynDraw* a = VynDrawCreateAlpha(c, alpha.pm, 8);
  ASSERT_TRUE(a);
  XRenderPictFormat* f = _VynDrawFormat(a);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->depth, 8);
  EXPECT_EQ(f->direct.alphaMask, 0xff);
  VynDrawDestroy(a);
}

TEST(VynDraw, BitmapsSetOrClearGlyphPixelsByTheColoursAlpha) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, SansWithCoverage(20, true));
  ASSERT_TRUE(font.get());
  PixmapSurface bm(c, 40, 30, 1, 0, true);
  ASSERT_EQ(_VynDrawFormat(bm.draw)->depth, 1);
  // The two alphas lie on either side of one half, 0x8000 and 0x7fff. The other channels are
  // chosen against the result: the black colour sets pixels and the white one clears them, so only
  // alpha can decide.
  const VynColor half{1, {0, 0, 0, 0x8000}}, less{0, {0xffff, 0xffff, 0xffff, 0x7fff}};
  // With an opaque source, Over writes ones where the glyph covers, and OutReverse keeps the
  // destination only where it does not, which clears the same pixels.
  EXPECT_EQ(_VynDrawOp(bm.draw, &half), PictOpOver);
  EXPECT_EQ(_VynDrawOp(bm.draw, &less), PictOpOutReverse);
  // Both use opaque white as the source.
  EXPECT_EQ(VynDrawSrcPicture(bm.draw, &half), VynDrawSrcPicture(bm.draw, &less));
  VynDrawString8(bm.draw, &half, font, 5, 22, reinterpret_cast<const unsigned char*>("W"), 1);
  const int set = Inked(bm.Pixels(), 0);
  // Guards the comparison below, which would also hold if neither call drew anything.
  EXPECT_GT(set, 20);
  bm.Fill(1);
  VynDrawString8(bm.draw, &less, font, 5, 22, reinterpret_cast<const unsigned char*>("W"), 1);
  EXPECT_EQ(Inked(bm.Pixels(), 1), set);  // the same pixels, cleared
}

TEST(VynDraw, SourcePicturesAreSharedPerColourAndRefilledAtRandom) {
  Connection c;
  ASSERT_TRUE(c.get());
  PixmapSurface s(c, 4, 4, 24, 0);
  const VynColor red = Color(c, 0xffff, 0, 0, 0xffff);
  const Picture p = VynDrawSrcPicture(s.draw, &red);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(VynDrawSrcPicture(s.draw, &red), p);
  VynDisplayInfo* info = DisplayRecord(c);
  auto used = [&] {
    int n = 0;
    for (const VynSource& e : info->sources) n += e.picture != 0;
    return n;
  };
  EXPECT_EQ(used(), 1);
  // A fixed seed makes the choice of replaced entries repeatable.
  SeedRandom(7);
  std::set<Picture> pictures;
  // With the red one these are 18 different colours for 16 entries, so some must be replaced. The
  // largest red value, 16 × 3000 = 48000, still fits 16 bits.
  for (uint16_t i = 0; i < 17; i++) {
    const VynColor col = Color(c, static_cast<uint16_t>(i * 3000), 0x1000, 0x2000, 0xffff);
    pictures.insert(VynDrawSrcPicture(s.draw, &col));
  }
  EXPECT_LE(used(), 16);
  // Entries of the same screen are refilled in place: no more pictures
  // than entries ever exist.
  EXPECT_LE(pictures.size(), 16u);
  for (const VynSource& e : info->sources)
    if (e.picture) {
      EXPECT_EQ(e.screen, 0);
    }
  // The picture holds the colour.
  const VynColor blue = Color(c, 0, 0, 0xffff, 0xffff);
  // PictOpSrc replaces the destination, so the pixel read is the colour itself, and the far corner
  // shows that the source covers the whole 4 by 4 area.
  XRenderComposite(c, PictOpSrc, VynDrawSrcPicture(s.draw, &blue), 0, VynDrawPicture(s.draw), 0, 0, 0, 0, 0, 0, 4, 4);
  EXPECT_EQ(s.At(3, 3), 0x0000ffu);
}

TEST(VynDraw, ClipLimitsBothRoutesAndNullRemovesIt) {
  Connection c;
  ASSERT_TRUE(c.get());
  const VynColor white = Color(c, 0xffff, 0xffff, 0xffff, 0xffff);
  for (bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "core");
    OpenFont font(c, SansWithCoverage(24, render));
    ASSERT_TRUE(font.get());
    PixmapSurface s(c, 60, 30, 24, 0);
    const unsigned char text[] = "WWW";
    // Drawing first forces the later clip onto a picture or GC that is already there, not just
    // onto ones made after it.
    VynDrawString8(s.draw, &white, font, 2, 24, text, 3);  // the server objects exist before the clip
    const int full = Inked(s.Pixels(), 0);
    s.Fill(0);
    XRectangle r{0, 0, 20, 30};
    Region region = XCreateRegion();
    XUnionRectWithRegion(&r, region, region);
    ASSERT_TRUE(VynDrawSetClip(s.draw, region));
    // Keeping the pointer lets the next call show that an equal region does not even replace the
    // stored copy.
    Region stored = s.draw->clip;
    EXPECT_NE(stored, region);  // a private copy
    EXPECT_TRUE(VynDrawSetClip(s.draw, region));
    EXPECT_EQ(s.draw->clip, stored);  // equal: nothing changed
    // The caller's region is gone before the text is drawn, so the clip has to work from the copy.
    XDestroyRegion(region);
    VynDrawString8(s.draw, &white, font, 2, 24, text, 3);
    const std::vector<unsigned long> px = s.Pixels();
    int outside = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 20; x < 60; x++) outside += px[static_cast<std::size_t>(y) * 60 + x] != 0;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(Inked(px, 0), 0);
    ASSERT_TRUE(VynDrawSetClip(s.draw, nullptr));
    EXPECT_EQ(s.draw->clip, nullptr);
    s.Fill(0);
    VynDrawString8(s.draw, &white, font, 2, 24, text, 3);
    // The same ink as before the clip shows that nothing of it stayed behind in the server
    // objects.
    EXPECT_EQ(Inked(s.Pixels(), 0), full);
  }
}

// Rectangles moved by an origin clip as the region they make; no rectangle
// lets nothing through, and a negative count is refused.
TEST(VynDraw, ClipRectanglesAreTheRegionTheyMakeMovedByTheOrigin) {
  Connection c;
  ASSERT_TRUE(c.get());
  const VynColor white = Color(c, 0xffff, 0xffff, 0xffff, 0xffff);
  for (bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "core");
    OpenFont font(c, SansWithCoverage(24, render));
    ASSERT_TRUE(font.get());
    PixmapSurface s(c, 60, 30, 24, 0);
    const unsigned char text[] = "WWW";
    // Two columns, x 10..19 and 40..49 once moved by (10, 0).
    const XRectangle rects[] = {{0, 0, 10, 30}, {30, 0, 10, 30}};
    ASSERT_TRUE(VynDrawSetClipRectangles(s.draw, 10, 0, rects, 2));
    VynDrawString8(s.draw, &white, font, 2, 24, text, 3);
    const std::vector<unsigned long> px = s.Pixels();
    int outside = 0, inside = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 60; x++) {
        const bool in = (x >= 10 && x < 20) || (x >= 40 && x < 50);
        (in ? inside : outside) += px[static_cast<std::size_t>(y) * 60 + x] != 0;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    // The refused count must not be mistaken for an empty list.
    EXPECT_FALSE(VynDrawSetClipRectangles(s.draw, 0, 0, rects, -1));
    // An empty list is not the same as a null region: it sets a clip that contains nothing, while
    // null in VynDrawSetClip takes the clip away.
    ASSERT_TRUE(VynDrawSetClipRectangles(s.draw, 0, 0, nullptr, 0));
    s.Fill(0);
    VynDrawString8(s.draw, &white, font, 2, 24, text, 3);
    EXPECT_EQ(Inked(s.Pixels(), 0), 0);
  }
}

TEST(VynDraw, SubwindowModeDecidesWhetherChildrenArePaintedOver) {
  Connection c;
  ASSERT_TRUE(c.get());
  Display* dpy = c.get();
  const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 40, 40, 0, 0, 0);
  const Window child = XCreateSimpleWindow(dpy, parent, 0, 0, 20, 20, 0, 0, 0x123456);
  // The child is mapped first, so both windows appear together when the parent is mapped; the sync
  // makes sure the server has handled this before anything is drawn.
  XMapWindow(dpy, child);
  XMapWindow(dpy, parent);
  XSync(dpy, False);
  const VynColor red = Color(dpy, 0xffff, 0, 0, 0xffff), green = Color(dpy, 0, 0xffff, 0, 0xffff);
  auto child_pixel = [&] { return ReadPixels(dpy, child, 20, 20)[5 * 20 + 5]; };
  for (bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "core");
    // Without Render on the display rectangles take the core route.
    _VynDisplayInfoGet(dpy)->hasRender = render ? True : False;
    VynDraw* d = VynDrawCreate(dpy, parent, DefaultVisual(dpy, 0), DefaultColormap(dpy, 0));
    // By default children clip the drawing: the child keeps its background at (5, 5), while (30,
    // 30), which lies outside it, turns red.
    VynDrawRect(d, &red, 0, 0, 40, 40);
    EXPECT_EQ(child_pixel(), 0x123456u);
    EXPECT_EQ(ReadPixels(dpy, parent, 40, 40)[30 * 40 + 30], 0xff0000u);
    VynDrawSetSubwindowMode(d, IncludeInferiors);
    VynDrawRect(d, &green, 0, 0, 40, 40);
    EXPECT_EQ(child_pixel(), 0x00ff00u);
    // Confirms the route taken: a picture exists only in the pass with Render.
    EXPECT_EQ(render, d->picture != 0);
    // Each pass gets a new surface, so neither the picture nor the subwindow mode of the first
    // reaches the second.
    VynDrawDestroy(d);
    // Puts the child's background back, which the next pass expects to find.
    XClearWindow(dpy, child);
  }
  DisplayRecord(dpy)->hasRender = True;
  XDestroyWindow(dpy, parent);
}

TEST(VynDraw, RectanglesBlendThroughRenderAndAreThresholdedOnTheCoreRoute) {
  Connection c;
  ASSERT_TRUE(c.get());
  PixmapSurface s(c, 10, 10, 24, 0x204080);
  const VynColor half = Color(c, 0x8000, 0, 0, 0x8000);  // premultiplied half red
  // Roughly, 0x20, 0x40 and 0x80 shrink to 16, 32 and 64, and the source adds its 0x80 to red,
  // which gives about 0x902040.
  VynDrawRect(s.draw, &half, 2, 2, 4, 4);
  // 0x80 + 0x20 × (255 - 128) / 255, 0x40 × 127 / 255, 0x80 × 127 / 255
  EXPECT_EQ(s.At(3, 3), static_cast<unsigned long>((0x80 + Mul255(0x20, 127)) << 16 | Mul255(0x40, 127) << 8 |
                                                     Mul255(0x80, 127)));
  EXPECT_EQ(s.At(7, 7), 0x204080u);
  // Without a picture the core route fills when alpha is at least one half.
  DisplayRecord(c)->hasRender = False;
  // A new surface is needed, because the first one already holds a picture.
  PixmapSurface core(c, 10, 10, 24, 0);
  const VynColor faint = Color(c, 0xffff, 0xffff, 0xffff, 0x7fff);
  VynDrawRect(core.draw, &faint, 0, 0, 10, 10);
  EXPECT_EQ(core.At(5, 5), 0u);
  VynDrawRect(core.draw, &half, 0, 0, 10, 10);
  // The core route does not blend: the colour's pixel value is written as it is.
  EXPECT_EQ(core.At(5, 5), half.pixel);
  DisplayRecord(c)->hasRender = True;
}

// ---- Text entry points ----------------------------------------------------------------

TEST(VynDraw, EncodingsDrawTheSameAndUtf8StopsAtAMalformedByte) {
  DebugFlags flags(8);
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, SansWithCoverage(14, true));
  ASSERT_TRUE(font.get());
  const VynColor white = Color(c, 0xffff, 0xffff, 0xffff, 0xffff);
  PixmapSurface s(c, 80, 20, 24, 0);
  // The count ends the text, so the z is neither printed nor drawn.
  std::string out = Capture([&] { VynDrawString8(s.draw, &white, font, 2, 15, reinterpret_cast<const unsigned char*>("Ab\xe9z"), 3); });
  EXPECT_EQ(out, "DrawString \"Ab\xe9\"\n");
  const std::vector<unsigned long> want = s.Pixels();
  auto redraw = [&](const std::function<void()>& draw) {
    s.Fill(0);
    draw();
    return s.Pixels();
  };
  const unsigned short s16[] = {'A', 'b', 0xe9};
  const unsigned int s32[] = {'A', 'b', 0xe9};
  EXPECT_EQ(redraw([&] { VynDrawString16(s.draw, &white, font, 2, 15, s16, 3); }), want);
  EXPECT_EQ(redraw([&] { VynDrawString32(s.draw, &white, font, 2, 15, s32, 3); }), want);
  const unsigned char utf8[] = "Ab\xc3\xa9\xff" "zz";
  // Bytes c3 a9 are the single character e9. The byte ff cannot start a character, so decoding
  // ends there with the three characters already read, and the two z are not drawn.
  EXPECT_EQ(redraw([&] { VynDrawStringUtf8(s.draw, &white, font, 2, 15, utf8, 7); }), want);
}

TEST(VynDraw, LongTextsMoveToTheHeap) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, SansWithCoverage(8, true));
  ASSERT_TRUE(font.get());
  const VynColor white = Color(c, 0xffff, 0xffff, 0xffff, 0xffff);
  PixmapSurface s(c, 40, 12, 24, 0);
  const std::vector<unsigned char> text(1025, 'i');
  // The glyph, the picture and the source picture are all made beforehand, so the only allocation
  // left to fail below is the text buffer.
  LoadGlyphs(c, font, {VynCharIndex(c, font, 'i')});  // no glyph allocation while drawing
  (void)VynDrawPicture(s.draw);
  (void)VynDrawSrcPicture(s.draw, &white);
  // 1024 characters use the stack: a failing allocation changes nothing.
  TestFailAllocation(1, true);
  VynDrawString8(s.draw, &white, font, 0, 10, text.data(), 1024);
  TestFailAllocation(0);
  EXPECT_GT(Inked(s.Pixels(), 0), 0);
  // 1025 need the heap: without it nothing is drawn.
  s.Fill(0);
  TestFailAllocation(1, true);
  VynDrawString8(s.draw, &white, font, 0, 10, text.data(), 1025);
  TestFailAllocation(0);
  EXPECT_EQ(Inked(s.Pixels(), 0), 0);
  // The same call draws once memory is available, so the blank result above came from the failed
  // buffer and not from the length.
  VynDrawString8(s.draw, &white, font, 0, 10, text.data(), 1025);
  EXPECT_GT(Inked(s.Pixels(), 0), 0);
}

TEST(VynDraw, PositionedGlyphsOfBothRoutesDrawAsTheirOwnCalls) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont render(c, SansWithCoverage(16, true)), core(c, SansWithCoverage(16, false));
  ASSERT_TRUE(render.get() && core.get());
  const VynColor white = Color(c, 0xffff, 0xffff, 0xffff, 0xffff);
  const unsigned a = VynCharIndex(c, render, 'A'), w = VynCharIndex(c, core, 'W');
  PixmapSurface s(c, 90, 24, 24, 0);
  const VynCharFontSpec chars[] = {{render, 'A', 2, 18}, {render, 'A', 20, 18}, {core, 'W', 40, 18}, {render, 'A', 70, 18}};
  // The first drawing loads the glyphs and makes the server objects, whose requests would
  // otherwise spoil the count below.
  VynDrawCharFontSpec(s.draw, &white, chars, 4);
  const std::vector<unsigned long> mixed = s.Pixels();
  // Everything loaded and made: a run of Render fonts is one request, a
  // run of core fonts one image read and one write.
  const unsigned long before = XNextRequest(c);
  VynDrawCharFontSpec(s.draw, &white, chars, 4);
  // The four entries form three runs: two Render glyphs in one request, the core glyph with a read
  // and a write, and the last Render glyph in one more, 4 in all.
  EXPECT_EQ(XNextRequest(c) - before, 1u + 2u + 1u);
  s.Fill(0);
  // The last A joins the first two here. The result is still the same because the glyphs stand
  // apart, so their order does not matter.
  const VynGlyphSpec rs[] = {{a, 2, 18}, {a, 20, 18}, {a, 70, 18}};
  VynDrawGlyphSpec(s.draw, &white, render, rs, 3);
  const VynCharSpec cs[] = {{'W', 40, 18}};
  VynDrawCharSpec(s.draw, &white, core, cs, 1);
  EXPECT_EQ(s.Pixels(), mixed);
  EXPECT_NE(w, 0u);
}

// ---- Colours ----------------------------------------------------------------------------

TEST(VynColors, TrueColorPixelsAreComputedFromTheMasks) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Works on a copy of the visual structure, so changing the masks leaves the connection's own
  // visual as it was.
  Visual v565 = *DefaultVisual(c.get(), 0);
  v565.red_mask = 0xF800;
  v565.green_mask = 0x07E0;
  v565.blue_mask = 0x001F;
  const XRenderColor rc{0xffff, 0x8000, 0x0000, 0x1234};
  VynColor out;
  ASSERT_TRUE(VynColorAllocValue(c, &v565, 0, &rc, &out));
  // Red fills its 5 bits, 0xF800; green 0x8000 keeps its top 6 bits, 0x20, moved up by 5 to
  // 0x0400; blue is 0. Together they make 0xFC00. The colormap passed is 0, as the masks are
  // enough.
  EXPECT_EQ(out.pixel, 0xFC00u);
  // Alpha has no place in the pixel but is kept in the colour for Render.
  EXPECT_EQ(out.color.alpha, 0x1234);
  ASSERT_TRUE(VynColorAllocValue(c, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0), &rc, &out));
  EXPECT_EQ(out.pixel, 0xFF8000u);
  VynColorFree(c, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0), &out);  // nothing to free

  ASSERT_TRUE(VynColorAllocName(c, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0), "orange", &out));
  EXPECT_EQ(out.pixel, 0xFFA500u);
  EXPECT_EQ(out.color.red, 0xffff);
  // The 8-bit value a5 is widened by repeating it, and a named colour comes out opaque.
  EXPECT_EQ(out.color.green, 0xa5a5);
  EXPECT_EQ(out.color.alpha, 0xffff);
  EXPECT_FALSE(VynColorAllocName(c, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0), "no such colour", &out));
}

}  // namespace
