// Render compositing as it goes on the wire: the requests are read from
// Xlib's output buffer before they are flushed, to see the code width, the
// codes and the text elements each call makes.
#include "vyn_testing.hh"

// Last: Xlib's internal header defines min and max as macros.
#include <X11/Xlibint.h>

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;
using zx::test::kDejaVuSansMono;

// One run of glyphs in a request. dx and dy are relative to where the pen stood after the previous
// element, and the pen starts at (0, 0), so the first element's offsets equal its position on the
// drawable.
struct Element {
  int dx, dy;
  std::vector<unsigned> codes;
};

// One CompositeGlyphs request: its code width, operator and elements
// (glyph-set switches counted apart).
struct Composite {
  int width = 0;  // 1, 2 or 4; 0 when the buffer holds no such request
  int op = -1;
  std::vector<Element> elements;
  int switches = 0;
};

// Copies the two bytes instead of casting the pointer, so p needs no alignment. Xlib writes
// requests in the client's own byte order, so nothing is swapped.
int16_t S16(const unsigned char* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Render's major opcode, asked once: asking flushes the buffer.
int RenderOpcode(Display* dpy) {
  static int opcode = -1;
  int event, error;
  if (opcode < 0) XQueryExtension(dpy, "RENDER", &opcode, &event, &error);
  return opcode;
}

// The requests waiting in Xlib's buffer; the last CompositeGlyphs among
// them, and how many Render requests there were.
Composite Pending(Display* dpy, int* render_requests = nullptr) {
  const int opcode = RenderOpcode(dpy);
  const auto* p = reinterpret_cast<const unsigned char*>(dpy->buffer);
  const auto* end = reinterpret_cast<const unsigned char*>(dpy->bufptr);
  Composite out;
  int count = 0;
  while (p + 4 <= end) {
    // The length field counts 4-byte units and is unsigned; without the cast through uint16_t, a
    // length of 0x8000 or more would be sign-extended to a huge size.
    const std::size_t len = static_cast<std::size_t>(static_cast<uint16_t>(S16(p + 2))) * 4;
    // A zero length would leave p where it is and the loop would never end.
    if (len == 0) break;
    if (p[0] == opcode) {
      count++;
      const int minor = p[1];
      // Minor opcodes 23, 24 and 25 are CompositeGlyphs8, 16 and 32, which differ only in the
      // bytes taken by each code.
      if (minor >= 23 && minor <= 25) {
        out = Composite{};
        out.width = minor == 23 ? 1 : minor == 24 ? 2 : 4;
        out.op = p[4];
        // The elements follow a fixed part of 28 bytes: header, operator, two pictures, mask
        // format, glyph set and source origin.
        const unsigned char* e = p + 28;
        while (e + 8 <= p + len) {
          const int n = e[0];
          // A count of 255 marks a glyph-set switch: the usual 8-byte element header, then a
          // 4-byte glyph set id and no codes.
          if (n == 0xff) {
            out.switches++;
            e += 12;
            continue;
          }
          Element el{S16(e + 4), S16(e + 6), {}};
          e += 8;
          for (int i = 0; i < n; i++) {
            unsigned v = 0;
            std::memcpy(&v, e + i * out.width, static_cast<std::size_t>(out.width));
            el.codes.push_back(v);
          }
          // Codes are padded to a multiple of 4 bytes: three 1-byte codes take 4, three 2-byte
          // codes take 8.
          e += (n * out.width + 3) & ~3;
          out.elements.push_back(el);
        }
      }
    }
    p += len;
  }
  if (render_requests) *render_requests = count;
  return out;
}

// FilePattern names no character set; this adds the one FreeType finds in the file, for tests that
// map characters with VynCharIndex. The pattern returned is the caller's to hand on, here to
// OpenFont.
ZtPattern* WithCoverage(const char* file, int size) {
  ZtPattern* p = FilePattern(file, size);
  TestFace face(file);
  ZtCharSet* cs = ZtFreeTypeCharSet(face.get(), nullptr);
  ZtPatternAddCharSet(p, "charset", cs);
  ZtCharSetDestroy(cs);
  return p;
}

// A destination picture and a source picture, made and flushed.
struct Pictures {
  Display* dpy;
  Pixmap pm;
  Picture dst, src;
  explicit Pictures(Display* d) : dpy(d) {
    // Fills the cached opcode now. If Pending were the first to ask, the query would send off the
    // very requests it is about to read.
    RenderOpcode(d);
    pm = XCreatePixmap(d, DefaultRootWindow(d), 50, 50, 24);
    dst = XRenderCreatePicture(d, pm, XRenderFindVisualFormat(d, DefaultVisual(d, 0)), 0, nullptr);
    const XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
    src = XRenderCreateSolidFill(d, &white);
    XSync(d, False);
  }
  // Needs the display still open, so a test declares its Connection before its Pictures.
  ~Pictures() {
    XRenderFreePicture(dpy, src);
    XRenderFreePicture(dpy, dst);
    XFreePixmap(dpy, pm);
  }
};

TEST(VynRenderWire, CodesAreAsNarrowAsTheLargestIndexAndBadOnesAreZero) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 12));
  ASSERT_TRUE(font.get());
  Pictures pict(c);
  const unsigned beyond = static_cast<unsigned>(font.rec()->glyphCount) + 5;
  struct Case {
    std::vector<unsigned> glyphs;
    int width;
    std::vector<unsigned> codes;
  };
  // The width follows the largest index asked for, not the codes sent: 255 fits one byte, 300
  // needs two, and 70000 needs four although it goes out as 0.
  const Case cases[] = {
      {{36, 255, 68}, 1, {36, 255, 68}},
      {{36, 300, 68}, 2, {36, 300, 68}},
      {{36, 70000, 68}, 4, {36, 0, 68}},  // beyond the face, sent as 0
      {{beyond}, beyond > 0xffff ? 4 : 2, {0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    LoadGlyphs(c, font, k.glyphs);
    // Sends the glyph uploads off first; left in the buffer, they would be counted as Render
    // requests beside the text.
    XSync(c, False);
    VynGlyphRender(c, PictOpAdd, pict.src, font, pict.dst, 0, 0, 5, 30, k.glyphs.data(), static_cast<int>(k.glyphs.size()));
    int requests = 0;
    const Composite w = Pending(c, &requests);
    EXPECT_EQ(requests, 1);  // the glyphs were loaded: only the text request
    EXPECT_EQ(w.width, k.width);
    EXPECT_EQ(w.op, PictOpAdd);
    ASSERT_EQ(w.elements.size(), 1u);
    EXPECT_EQ(w.elements[0].dx, 5);
    EXPECT_EQ(w.elements[0].dy, 30);
    EXPECT_EQ(w.elements[0].codes, k.codes);
    XSync(c, False);
  }
}

TEST(VynRenderWire, GlyphsWhereThePenLeftThemShareAnElement) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSansMono, 17));
  ASSERT_TRUE(font.get());
  Pictures pict(c);
  const unsigned g = 36;
  LoadGlyphs(c, font, {g});
  const int a = font.rec()->glyphs[g]->metrics.xOff;
  // With a zero advance all three glyphs below would sit where the pen is, and no second element
  // would be expected.
  ASSERT_GT(a, 0);
  XSync(c, False);
  // The first glyph moves the pen from 10 to 10 + a, exactly where the second starts, so they
  // share an element. The third starts at 10 + 3a while the pen is at 10 + 2a, which forces a new
  // one.
  const VynGlyphSpec specs[] = {{g, 10, 20}, {g, static_cast<short>(10 + a), 20}, {g, static_cast<short>(10 + 3 * a), 20}};
  VynGlyphSpecRender(c, PictOpOver, pict.src, font, pict.dst, 0, 0, specs, 3);
  const Composite w = Pending(c);
  ASSERT_EQ(w.elements.size(), 2u);
  EXPECT_EQ(w.elements[0].codes, (std::vector<unsigned>{g, g}));
  EXPECT_EQ(w.elements[0].dx, 10);
  EXPECT_EQ(w.elements[0].dy, 20);
  EXPECT_EQ(w.elements[1].codes, (std::vector<unsigned>{g}));
  EXPECT_EQ(w.elements[1].dx, a);  // from the pen at 10 + 2a
  EXPECT_EQ(w.elements[1].dy, 0);
  XSync(c, False);

  // A glyph that cannot be drawn goes as glyph 0 when that exists.
  LoadGlyphs(c, font, {0});
  XSync(c, False);
  const VynGlyphSpec bad[] = {{g, 0, 20}, {999999, static_cast<short>(a), 20}};
  VynGlyphSpecRender(c, PictOpOver, pict.src, font, pict.dst, 0, 0, bad, 2);
  const Composite b = Pending(c);
  // 999999 needs four bytes, and the width stays 4 although the code sent is 0.
  EXPECT_EQ(b.width, 4);
  ASSERT_EQ(b.elements.size(), 1u);
  EXPECT_EQ(b.elements[0].codes, (std::vector<unsigned>{g, 0}));
  XSync(c, False);
}

TEST(VynRenderWire, FontsAlternatingGiveOneElementEach) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont one(c, FilePattern(kDejaVuSansMono, 17)), two(c, FilePattern(kDejaVuSansMono, 18));
  ASSERT_TRUE(one.get() && two.get());
  Pictures pict(c);
  LoadGlyphs(c, one, {36});
  LoadGlyphs(c, two, {36});
  XSync(c, False);
  const int a1 = one.rec()->glyphs[36]->metrics.xOff, a2 = two.rec()->glyphs[36]->metrics.xOff;
  // Every glyph starts where the one before it left the pen, so only the change of font can split
  // the elements.
  const VynGlyphFontSpec specs[] = {{one, 36, 0, 20},
                                    {two, 36, static_cast<short>(a1), 20},
                                    {one, 36, static_cast<short>(a1 + a2), 20},
                                    {two, 36, static_cast<short>(2 * a1 + a2), 20}};
  VynGlyphFontSpecRender(c, PictOpOver, pict.src, pict.dst, 0, 0, specs, 4);
  const Composite w = Pending(c);
  ASSERT_EQ(w.elements.size(), 4u);
  // Four elements of alternating fonts need three changes; the request itself names a first glyph
  // set, so a switch ahead of the first element is allowed but not required.
  EXPECT_GE(w.switches, 3);
  for (const Element& e : w.elements) EXPECT_EQ(e.codes.size(), 1u);
  EXPECT_EQ(w.elements[1].dx, 0);  // right where the pen was
  XSync(c, False);

  // Through a surface: a run of Render fonts is one request.
  VynDraw* d = VynDrawCreate(c, pict.pm, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0));
  const VynColor white{0xffffff, {0xffff, 0xffff, 0xffff, 0xffff}};
  (void)VynDrawPicture(d);
  (void)VynDrawSrcPicture(d, &white);
  // Both pictures of the surface were asked for above, so any requests that took leave the buffer
  // here and the count below sees the text alone.
  XSync(c, False);
  VynDrawGlyphFontSpec(d, &white, specs, 4);
  int requests = 0;
  // Pending also fills requests, so this line has to come before the check of the count.
  EXPECT_EQ(Pending(c, &requests).elements.size(), 4u);
  EXPECT_EQ(requests, 1);
  XSync(c, False);
  VynDrawDestroy(d);
}

TEST(VynRenderWire, TextVariantsDecodeTheirUnits) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, WithCoverage(kDejaVuSans, 12));
  ASSERT_TRUE(font.get());
  Pictures pict(c);
  const unsigned a = VynCharIndex(c, font, 'A');
  const unsigned char be[] = {0x00, 0x41}, le4[] = {0x41, 0, 0, 0}, be4[] = {0, 0, 0, 0x41};
  struct Case {
    const char* name;
    // Kept as a function so that the drawing happens inside the loop, after the buffer has been
    // emptied.
    std::function<void()> draw;
    unsigned code;
  };
  // 16LE reads the same two bytes as 16BE, 0x00 0x41, and so must look up 0x4100 instead of 0x41.
  // In the utf8 case the byte 0xff can't begin a character, and only the glyph of A is expected.
  const Case cases[] = {
      {"16BE", [&] { VynTextRender16BE(c, PictOpOver, pict.src, font, pict.dst, 0, 0, 2, 20, be, 1); }, a},
      {"16LE", [&] { VynTextRender16LE(c, PictOpOver, pict.src, font, pict.dst, 0, 0, 2, 20, be, 1); },
       VynCharIndex(c, font, 0x4100)},
      {"32LE", [&] { VynTextRender32LE(c, PictOpOver, pict.src, font, pict.dst, 0, 0, 2, 20, le4, 1); }, a},
      {"32BE", [&] { VynTextRender32BE(c, PictOpOver, pict.src, font, pict.dst, 0, 0, 2, 20, be4, 1); }, a},
      {"8", [&] { VynTextRender8(c, PictOpXor, pict.src, font, pict.dst, 0, 0, 2, 20, reinterpret_cast<const unsigned char*>("A"), 1); }, a},
      {"utf8", [&] { VynTextRenderUtf8(c, PictOpOver, pict.src, font, pict.dst, 0, 0, 2, 20, reinterpret_cast<const unsigned char*>("A\xff"), 2); }, a},
  };
  LoadGlyphs(c, font, {a, 0});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    XSync(c, False);
    k.draw();
    const Composite w = Pending(c);
    ASSERT_EQ(w.elements.size(), 1u);
    EXPECT_EQ(w.elements[0].codes, (std::vector<unsigned>{k.code}));
    if (std::string(k.name) == "8") {
      EXPECT_EQ(w.op, PictOpXor);  // the operator reaches the request
    }
  }
  XSync(c, False);
}

}  // namespace
