// Whole files as programs write them: the real files kept with the tests
// and files of our own in the styles of typesetters, plotting programs and
// exporters, rendered without a PostScript error into a pixmap; a Type 1
// font embedded by the program paints as the font file does; and the
// vgx-render tool writes their PNGs and reports errors with their line.
#include "harness.hh"

// GoogleTest comes before Xlib, whose macros clash with it.
#include <gtest/gtest.h>
#include <png.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "paint_testing.hh"

namespace {

using vgx::test::Session;

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned long> px;
  size_t Colours() const { return std::set<unsigned long>(px.begin(), px.end()).size(); }
  size_t Differing(const Picture& o) const {
    size_t n = 0;
    for (size_t i = 0; i < px.size() && i < o.px.size(); ++i) n += px[i] != o.px[i];
    return n;
  }
  size_t Count(unsigned long p) const { return static_cast<size_t>(std::count(px.begin(), px.end(), p)); }
};

// The last %%BoundingBox with numbers.
bool BoundingBox(const std::string& text, int box[4]) {
  bool found = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("%%BoundingBox:", 0) == 0 &&
        std::sscanf(line.c_str() + 14, "%d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4)
      found = true;
  return found;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zx::test::HaveDisplay());
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }
  // Renders the program at one pixel per point into a white pixmap of its
  // box, line by line as a client writes it; *errors gets what it raised.
  Picture Render(const std::string& text, std::string* errors) {
    int box[4] = {0, 0, 612, 792};
    BoundingBox(text, box);
    Picture pic;
    pic.w = box[2] - box[0];
    pic.h = box[3] - box[1];
    int scr = DefaultScreen(dpy);
    Pixmap p = XCreatePixmap(dpy, RootWindow(dpy, scr), static_cast<unsigned>(pic.w),
                             static_cast<unsigned>(pic.h), static_cast<unsigned>(DefaultDepth(dpy, scr)));
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    XSetForeground(dpy, gc, WhitePixel(dpy, scr));
    XFillRectangle(dpy, p, gc, 0, 0, static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h));
    {
      Session run(dpy, p, gc, pic.h);
      run(std::to_string(-box[0]) + " " + std::to_string(-box[1]) + " translate");
      std::istringstream in(text);
      std::string line;
      while (std::getline(in, line)) {
        line += '\n';
        VGXWritePostScript(run.ctxt(), line.data(), static_cast<unsigned>(line.size()));
      }
      run("");
      *errors = run.TakeErrors();
    }
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, p, 0, 0, static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h), AllPlanes,
                            ZPixmap);
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) pic.px.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, p);
    return pic;
  }
  unsigned long White() const { return WhitePixel(dpy, DefaultScreen(dpy)); }

  Display* dpy = nullptr;
};

struct FileCase {
  const char* path;
  size_t min_colours;  // distinct pixel values at least (white included)
};

const FileCase kFiles[] = {
  {VGX_REAL_EPS_DIR "/tiger.eps", 30},
  {VGX_REAL_EPS_DIR "/golfer.eps", 3},
  {VGX_REAL_EPS_DIR "/escher.ps", 3},
  {VGX_REAL_EPS_DIR "/policy.ps", 2},
  {VGX_REAL_EPS_DIR "/useafm.eps", 2},
  {VGX_REAL_EPS_DIR "/zero_bb_trailer.eps", 4},
  {VGX_REAL_EPS_DIR "/birthday.ps", 8},
  {VGX_REAL_EPS_DIR "/music.ps", 2},             // skips font data with flushfile
  {VGX_REAL_EPS_DIR "/pil_sample_cmyk.eps", 8},  // image data in pieces
  {VGX_OWN_EPS_DIR "/latex-figure.eps", 4},
  {VGX_OWN_EPS_DIR "/plot.eps", 4},
  {VGX_OWN_EPS_DIR "/image-a85-flate.eps", 100},
};

TEST_F(Files, RenderWithoutAnError) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.path);
    std::string text = zx::test::ReadFile(c.path);
    ASSERT_FALSE(text.empty());
    std::string errors;
    Picture pic = Render(text, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_GE(pic.Colours(), c.min_colours);
    EXPECT_LT(pic.Count(White()), pic.px.size());  // something was painted
  }
}

// The exporter's image: a gradient from black (left) to red (right) in
// red, from top to bottom in green, all at half blue, read back through
// the filters.
TEST_F(Files, FilteredImageKeepsItsSamples) {
  std::string errors;
  Picture pic = Render(zx::test::ReadFile(VGX_OWN_EPS_DIR "/image-a85-flate.eps"), &errors);
  ASSERT_EQ(errors, "");
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  if (v->c_class != TrueColor) GTEST_SKIP();
  auto red = [&](unsigned long p) { return (p & v->red_mask) * 255 / v->red_mask; };
  auto green = [&](unsigned long p) { return (p & v->green_mask) * 255 / v->green_mask; };
  EXPECT_LE(red(pic.px[2 * pic.w + 1]), 10u);                    // top left
  EXPECT_GE(red(pic.px[2 * pic.w + pic.w - 2]), 245u);           // top right
  EXPECT_LE(green(pic.px[1 * pic.w + 5]), 10u);                  // top
  EXPECT_GE(green(pic.px[(pic.h - 2) * pic.w + 5]), 245u);       // bottom
}

// PFA text of a PFB file: the clear parts as they are, the binary part as
// hexadecimal lines.
std::string PfbToPfa(const std::string& pfb) {
  std::string out;
  size_t i = 0;
  static const char kHex[] = "0123456789abcdef";
  while (i + 6 <= pfb.size() && static_cast<uint8_t>(pfb[i]) == 0x80) {
    int type = pfb[i + 1];
    if (type == 3) break;
    size_t n = static_cast<uint8_t>(pfb[i + 2]) | static_cast<uint8_t>(pfb[i + 3]) << 8 |
               static_cast<uint8_t>(pfb[i + 4]) << 16 | static_cast<size_t>(static_cast<uint8_t>(pfb[i + 5])) << 24;
    std::string seg = pfb.substr(i + 6, n);
    i += 6 + n;
    if (type == 1) {
      for (char& c : seg)
        if (c == '\r') c = '\n';
      out += seg;
    } else {
      for (size_t k = 0; k < seg.size(); ++k) {
        out += kHex[static_cast<uint8_t>(seg[k]) >> 4];
        out += kHex[static_cast<uint8_t>(seg[k]) & 15];
        if (k % 32 == 31) out += '\n';
      }
      out += '\n';
    }
  }
  return out;
}

// A document that carries its own copy of a font under a new name: its
// charstrings, run by the interpreter, paint what the font file does.
TEST_F(Files, EmbeddedType1FontPaintsAsTheFontFile) {
  std::string pfb = zx::test::ReadFile(std::string(zx::test::kTexGyreType1Dir) + "/qhvr.pfb");
  ASSERT_FALSE(pfb.empty());
  std::string pfa = PfbToPfa(pfb);
  const std::string name = "/TeXGyreHeros-Regular";
  size_t at = pfa.find("/FontName " + name);
  ASSERT_NE(at, std::string::npos);
  pfa.replace(at, 10 + name.size(), "/FontName /Embedded-Heros");
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 160 40\n%%EndComments\n%%BeginResource: font Embedded-Heros\n";
  const std::string text = " findfont 22 scalefont setfont 4 10 moveto (Quartz) show showpage\n";
  std::string errors;
  Picture embedded = Render(head + pfa + "%%EndResource\n/Embedded-Heros" + text, &errors);
  EXPECT_EQ(errors, "");
  Picture file = Render(head + "%%EndResource\n" + name + text, &errors);
  EXPECT_EQ(errors, "");
  size_t painted = embedded.px.size() - embedded.Count(White());
  EXPECT_GT(painted, 200u);
  EXPECT_LE(embedded.Differing(file), painted / 50);
}

// A Type 42 font made by the program from a TrueType file paints the
// outlines of the file opened by its name.
TEST_F(Files, Type42FontPaintsAsItsTrueTypeFile) {
  const std::string path = std::string(zx::test::kDejaVuDir) + "/DejaVuSansMono.ttf";
  std::string ttf = zx::test::ReadFile(path);
  ASSERT_FALSE(ttf.empty());
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
  std::string charstrings = "/.notdef 0";
  for (char c : std::string("Wavy")) charstrings += " /" + std::string(1, c) + " " + std::to_string(FT_Get_Char_Index(face, static_cast<FT_ULong>(c)));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  static const char kHex[] = "0123456789abcdef";
  std::string sfnts = "[";
  for (size_t i = 0; i < ttf.size(); i += 32000) {
    sfnts += "<";
    for (size_t k = i; k < std::min(ttf.size(), i + 32000); ++k) {
      sfnts += kHex[static_cast<uint8_t>(ttf[k]) >> 4];
      sfnts += kHex[static_cast<uint8_t>(ttf[k]) & 15];
      if ((k - i) % 40 == 39) sfnts += '\n';
    }
    sfnts += ">\n";
  }
  sfnts += "]";
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 40\n";
  const std::string font =
      "/T42 11 dict dup begin /FontType 42 def /FontMatrix [1 0 0 1 0 0] def /PaintType 0 def "
      "/FontName /T42 def /FontBBox [0 0 1 1] def /Encoding StandardEncoding def "
      "/CharStrings << " + charstrings + " >> def /sfnts " + sfnts + " def end definefont pop\n";
  const std::string text = " findfont 24 scalefont setfont 4 10 moveto (Wavy) show\n";
  std::string errors;
  Picture t42 = Render(head + font + "/T42" + text, &errors);
  EXPECT_EQ(errors, "");
  // The file font's outlines at the same places (show would round its
  // glyphs' origins; a Type 42 font of the program's is filled as paths).
  Picture file = Render(head + "/DejaVuSansMono findfont 24 scalefont setfont 4 10 moveto (Wavy) false charpath fill\n", &errors);
  EXPECT_EQ(errors, "");
  size_t painted = t42.px.size() - t42.Count(White());
  EXPECT_GT(painted, 150u);
  EXPECT_EQ(t42.Differing(file), 0u);
}

// ---- vgx-render --------------------------------------------------------------------------

// Runs the tool; arguments that start with "-u NAME " unset NAME for it.
int Tool(const std::string& args, std::string* err) {
  zx::test::TempDir tmp;
  std::string rest = args, env;
  while (rest.rfind("-u ", 0) == 0) {
    const size_t end = rest.find(' ', 3);
    env += "-u " + rest.substr(3, end - 3) + " ";
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  // Bounded in time, so that a regression into an endless run fails the
  // test (the address space is not limited: the sanitizers reserve it).
  std::string cmd = (env.empty() ? "" : "env " + env) + "timeout -s KILL 120 " + std::string(VGX_RENDER) + " " +
                    rest + " 2>" + tmp / "err";
  int st = std::system(cmd.c_str());
  *err = zx::test::ReadFile(tmp / "err");
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Width and height from a PNG's header.
bool PngSize(const std::string& png, unsigned* w, unsigned* h) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return false;
  auto be = [&](size_t i) {
    return static_cast<unsigned>(static_cast<uint8_t>(png[i])) << 24 | static_cast<uint8_t>(png[i + 1]) << 16 |
           static_cast<uint8_t>(png[i + 2]) << 8 | static_cast<uint8_t>(png[i + 3]);
  };
  *w = be(16);
  *h = be(20);
  return true;
}

TEST_F(Files, ToolWritesAPngOfEachFileAtTheResolution) {
  zx::test::TempDir tmp;
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.path);
    std::string err;
    ASSERT_EQ(Tool(std::string("-r 144 -o ") + tmp / "out.png " + c.path, &err), 0) << err;
    int box[4] = {0, 0, 612, 792};
    BoundingBox(zx::test::ReadFile(c.path), box);
    unsigned w = 0, h = 0;
    ASSERT_TRUE(PngSize(zx::test::ReadFile(tmp / "out.png"), &w, &h));
    EXPECT_EQ(w, static_cast<unsigned>(2 * (box[2] - box[0])));
    EXPECT_EQ(h, static_cast<unsigned>(2 * (box[3] - box[1])));
  }
}

TEST_F(Files, ToolDefaultsAndStatus) {
  zx::test::TempDir tmp;
  // The default output is the file's name with .png; a DOS EPS header is skipped.
  std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n0 0 5 5 rectfill\n";
  std::string dos(30, '\0');
  const unsigned char magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
  for (int i = 0; i < 4; ++i) dos[i] = static_cast<char>(magic[i]);
  dos[4] = 30;
  dos[8] = static_cast<char>(ps.size());
  ASSERT_TRUE(zx::test::WriteFile(tmp / "fig.eps", dos + ps));
  std::string err;
  EXPECT_EQ(Tool(tmp / "fig.eps", &err), 0) << err;
  unsigned w = 0, h = 0;
  ASSERT_TRUE(PngSize(zx::test::ReadFile(tmp / "fig.png"), &w, &h));
  EXPECT_EQ(w, 10u);
  EXPECT_EQ(h, 20u);
  // An error: status 1, with the offending command and its line.
  ASSERT_TRUE(zx::test::WriteFile(tmp / "bad.ps", "%!PS\n0 0 moveto\n1 nosuchop\n"));
  EXPECT_EQ(Tool(tmp / "bad.ps", &err), 1);
  EXPECT_NE(err.find("bad.ps:3: undefined; offending command: nosuchop"), std::string::npos) << err;
  // Usage errors: status 2.
  EXPECT_EQ(Tool("", &err), 2);
  EXPECT_EQ(Tool("-r zero " + tmp / "fig.eps", &err), 2);
  EXPECT_EQ(Tool("--frobnicate " + tmp / "fig.eps", &err), 2);
}

// Reads an 8-bit RGBA PNG file; false when it is not one.
bool ReadPng(const std::string& path, unsigned* w, unsigned* h, std::vector<unsigned char>* rgba) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  *w = img.width;
  *h = img.height;
  rgba->resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, rgba->data(), 0, nullptr) != 0;
}

TEST_F(Files, ToolPaintsInMemoryWithoutAServer) {
  // DISPLAY unset: the PNG comes from a raster context, anti-aliased by
  // default, on a transparent background with --alpha.  A red square from
  // (2.5, 2) to (6.5, 6) on a 10 by 8 page: its side columns half covered.
  zx::test::TempDir tmp;
  ASSERT_TRUE(zx::test::WriteFile(tmp / "sq.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 8\n"
                                                   "1 0 0 setrgbcolor 2.5 2 4 4 rectfill\n"));
  struct Case {
    const char* args;
    int edge_alpha, outside_alpha;  // of the pixel at column 2, and at column 8
  };
  const Case cases[] = {
      {"--alpha", 128, 0},
      {"--alpha --no-antialias", 255, 0},
      {"", 255, 255},  // opaque: the edge is red blended into white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string err;
    ASSERT_EQ(Tool(std::string("-u DISPLAY ") + c.args + " -o " + tmp / "sq.png " + tmp / "sq.eps", &err), 0) << err;
    unsigned w, h;
    std::vector<unsigned char> px;
    ASSERT_TRUE(ReadPng(tmp / "sq.png", &w, &h, &px));
    ASSERT_EQ(w, 10u);
    ASSERT_EQ(h, 8u);
    auto at = [&](unsigned x, unsigned y, int k) { return static_cast<int>(px[(y * w + x) * 4 + k]); };
    // PNG rows run down: device row 3 is PNG row 4.
    EXPECT_EQ(at(4, 4, 0), 255);
    EXPECT_EQ(at(4, 4, 1), 0);
    EXPECT_EQ(at(4, 4, 3), 255);
    EXPECT_EQ(at(2, 4, 3), c.edge_alpha);
    EXPECT_EQ(at(8, 4, 3), c.outside_alpha);
    if (*c.args == 0) {
      EXPECT_EQ(at(2, 4, 1), 127);  // half red over white
    }
  }
  // --window needs the display.
  std::string err;
  EXPECT_EQ(Tool("-u DISPLAY --window " + tmp / "sq.eps", &err), 1);
  EXPECT_NE(err.find("cannot open the display"), std::string::npos) << err;
}

// Pictures past the limit, or of sizes no integer holds, are refused with
// their size before the server is asked for them.
TEST_F(Files, ToolRefusesPicturesPastTheLimit) {
  zx::test::TempDir tmp;
  struct Case { const char* box; const char* args; const char* message; };
  const Case cases[] = {
      {"0 0 30000 30000", "", "the picture would be 30000x30000 pixels; the limit is 32767 a side"},
      {"0 0 40000 10", "", "the picture would be 40000x10 pixels"},
      {"0 0 1e300 10", "", "the picture would be 1e+300x10 pixels"},
      {"0 0 10 10", "-r 9999", "the picture would be 1389x1389"},  // within: written
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(zx::test::WriteFile(tmp / "big.eps", std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ") +
                                                         c.box + "\n0 0 moveto 5 5 lineto stroke\n"));
    std::string err;
    const int st = Tool(std::string(c.args) + " -o " + tmp / "big.png " + tmp / "big.eps", &err);
    if (std::string(c.message).find("1389") != std::string::npos) {
      EXPECT_EQ(st, 0) << err;
    } else {
      EXPECT_EQ(st, 1) << c.box;
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

// Documents that never end, recurse through a pattern, or end inside a
// token: each is reported plainly, with status 1.
TEST_F(Files, ToolReportsHostileDocuments) {
  zx::test::TempDir tmp;
  struct Case { const char* what; std::string args, body, message; };
  const Case cases[] = {
      {"an endless loop", "--timeout 0.5", "{} loop\n", "stopped after running 0.5 s (--timeout)"},
      {"a PaintProc painting with its own pattern", "",
       "/P << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
       "/PaintProc { pop P setpattern 0 0 10 10 rectfill } >> matrix makepattern def\n"
       "P setpattern 0 0 100 100 rectfill\n",
       "limitcheck; offending command: --rectfill--"},
      {"a string left open", "", "(open\n", "unexpected end of file"},
      {"a binary object sequence left open", "", std::string("\x81\x01\x10\x00\x01", 5), "unexpected end of file"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(zx::test::WriteFile(tmp / "doc.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n" + c.body));
    std::string err;
    EXPECT_EQ(Tool(c.args + " -o " + tmp / "doc.png " + tmp / "doc.eps", &err), 1) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
}

}  // namespace
