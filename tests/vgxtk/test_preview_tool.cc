// zx_png and vgxtk-preview as a user runs them: PNG files read back with
// libpng, the tool's status words and exit codes, and a PNG of each EPS
// file the preview is tried on.  With the real libvgx.so.1 the pixels are
// checked too.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "harness.hh"
#include "dos_eps.hh"
#include "zx_png.h"

namespace {

struct Png {
  unsigned w = 0, h = 0;
  std::vector<unsigned char> rgba;
  unsigned char At(unsigned x, unsigned y, int c) const { return rgba[(y * w + x) * 4 + c]; }
};

// Reads an 8-bit RGBA PNG file; false when it is not one.
bool ReadPng(const std::string& path, Png& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  out.w = img.width;
  out.h = img.height;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// Runs the tool with the arguments (after env, variable settings for the
// shell); its output and exit status.
std::string RunTool(const std::string& args, int* status, const std::string& env = "") {
  std::string out;
  FILE* p = popen((env + VGXTK_PREVIEW + " " + args + " 2>&1").c_str(), "r");
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string Eps(const char* name) { return std::string(VGXTK_EPS_DIR) + "/" + name; }

TEST(ZxPng, XImagesComeBackAsTheirColours) {
  ASSERT_TRUE(zx::test::HaveDisplay());
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  zx::test::TempDir dir;
  Screen* s = DefaultScreenOfDisplay(dpy);
  Pixmap p = XCreatePixmap(dpy, RootWindowOfScreen(s), 3, 2, 24);
  GC gc = XCreateGC(dpy, p, 0, nullptr);
  const unsigned long pixels[3] = {0xFF0000, 0x00FF80, 0x000000};
  for (int x = 0; x < 3; ++x) {
    XSetForeground(dpy, gc, pixels[x]);
    XFillRectangle(dpy, p, gc, x, 0, 1, 2);
  }
  XImage* img = XGetImage(dpy, p, 0, 0, 3, 2, AllPlanes, ZPixmap);
  ASSERT_EQ(zx_png_write_ximage((dir / "c.png").c_str(), dpy, DefaultColormapOfScreen(s),
                                DefaultVisualOfScreen(s), img),
            0);
  XDestroyImage(img);
  Png png;
  ASSERT_TRUE(ReadPng(dir / "c.png", png));
  EXPECT_EQ(png.w, 3u);
  EXPECT_EQ(png.h, 2u);
  const unsigned char expected[3][3] = {{255, 0, 0}, {0, 255, 128}, {0, 0, 0}};
  for (unsigned x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(png.At(x, 1, c), expected[x][c]) << x << "," << c;
  EXPECT_EQ(png.At(0, 0, 3), 255);

  // A mask: 1 black, 0 white.
  Pixmap m = XCreatePixmap(dpy, RootWindowOfScreen(s), 2, 1, 1);
  GC mgc = XCreateGC(dpy, m, 0, nullptr);
  XSetForeground(dpy, mgc, 0);
  XFillRectangle(dpy, m, mgc, 0, 0, 2, 1);
  XSetForeground(dpy, mgc, 1);
  XDrawPoint(dpy, m, mgc, 1, 0);
  img = XGetImage(dpy, m, 0, 0, 2, 1, AllPlanes, ZPixmap);
  ASSERT_EQ(zx_png_write_ximage((dir / "m.png").c_str(), dpy, None, nullptr, img), 0);
  XDestroyImage(img);
  ASSERT_TRUE(ReadPng(dir / "m.png", png));
  EXPECT_EQ(png.At(0, 0, 0), 255);
  EXPECT_EQ(png.At(1, 0, 0), 0);

  EXPECT_EQ(zx_png_write_rgba((dir / "no/such/dir.png").c_str(), png.rgba.data(), 2, 1), -1);
  EXPECT_EQ(zx_png_write_rgba((dir / "z.png").c_str(), png.rgba.data(), 0, 1), -1);
  XFreeGC(dpy, gc);
  XFreeGC(dpy, mgc);
  XFreePixmap(dpy, p);
  XFreePixmap(dpy, m);
  XCloseDisplay(dpy);
}

TEST(PreviewTool, StatusInWordsAndExitCodes) {
  zx::test::TempDir dir;
  int status = 0;
  EXPECT_NE(RunTool("", &status).find("usage"), std::string::npos);
  EXPECT_EQ(status, 2);
  RunTool("-r 0 " + Eps("tiger.eps"), &status);
  EXPECT_EQ(status, 2);
  RunTool(dir / "missing.eps", &status);
  EXPECT_EQ(status, 1);
  // A document without a bounding box is imaged on a letter page.
  std::string out = RunTool("-o " + (dir / "e.png") + " " + Eps("escher.ps"), &status);
  EXPECT_NE(out.find("failure: the file has no usable bounding box (status 1); imaging it on a "
                     "letter page"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("success (status 0)"), std::string::npos) << out;
  EXPECT_EQ(status, 0);
  Png png;
  ASSERT_TRUE(ReadPng(dir / "e.png", png));
  EXPECT_EQ(png.w, 612u);
  EXPECT_EQ(png.h, 792u);
}

TEST(PreviewTool, WritesAPngOfEachFile) {
  zx::test::TempDir dir;
  struct Case {
    const char* file;
    const char* args;
    unsigned w, h;
  } cases[] = {
      {"golfer.eps", "", 570, 695},
      {"tiger.eps", "-r 144", 1100, 1136},
      {"tiger.eps", "-r 36 --mask", 275, 284},
      {"useafm.eps", "", 576, 432},
      {"policy.ps", "-r 54", 459, 594},
      // Its trailer gives two boxes; the last is the one that fits.
      {"zero_bb_trailer.eps", "", 460, 352},
      // A printer driver's job: Control-D around it, statusdict settings.
      {"birthday.ps", "", 612, 792},
      // A font's second copy skipped with flushfile on SubFileDecode.
      {"music.ps", "", 596, 842},
      // CMYK image data read by a procedure, written line by line.
      {"pil_sample_cmyk.eps", "-r 144", 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.args);
    std::string out = dir / "out.png";
    int status = -1;
    std::string said = RunTool(std::string(c.args) + " -o " + out + " " + Eps(c.file), &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("success (status 0)"), std::string::npos) << said;
    EXPECT_NE(said.find("wrote " + out), std::string::npos) << said;
    Png png;
    ASSERT_TRUE(ReadPng(out, png));
    EXPECT_EQ(png.w, c.w);
    EXPECT_EQ(png.h, c.h);
  }
}

TEST(PreviewTool, DefaultOutputIsTheFileNameWithPng) {
  zx::test::TempDir dir;
  std::string copy = dir / "small.eps";
  ASSERT_TRUE(zx::test::WriteFile(
      copy, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
            "0 setgray 0 0 10 10 rectfill\n"));
  int status = -1;
  RunTool(copy, &status);
  EXPECT_EQ(status, 0);
  Png png;
  ASSERT_TRUE(ReadPng(dir / "small.png", png));
  EXPECT_EQ(png.w, 20u);
  EXPECT_EQ(png.h, 10u);
  // The left half painted black, the right half cleared to white.
  EXPECT_EQ(png.At(2, 5, 0), 0);
  EXPECT_EQ(png.At(17, 5, 0), 255);
}

TEST(PreviewTool, EmbeddedFileAtAnOffset) {
  zx::test::TempDir dir;
  const std::string inner =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 12\n%%EndComments\n0 0 30 6 rectfill\n";
  const std::string outer = "%!PS\n%%BoundingBox: 0 0 600 800\n%%BeginDocument: in.eps\n" +
                            inner + "%%EndDocument\nshowpage\n";
  ASSERT_TRUE(zx::test::WriteFile(dir / "outer.ps", outer));
  long offset = static_cast<long>(outer.find("%!PS-Adobe"));
  int status = -1;
  std::string said = RunTool("--embedded " + std::to_string(offset) + " -o " + (dir / "in.png") +
                                 " " + (dir / "outer.ps"),
                             &status);
  EXPECT_EQ(status, 0) << said;
  Png png;
  ASSERT_TRUE(ReadPng(dir / "in.png", png));
  EXPECT_EQ(png.w, 30u);  // the embedded file's box, not the enclosing one
  EXPECT_EQ(png.h, 12u);
  EXPECT_EQ(png.At(15, 9, 0), 0);
  EXPECT_EQ(png.At(15, 2, 0), 255);
  RunTool("--embedded x " + (dir / "outer.ps"), &status);
  EXPECT_EQ(status, 2);
  // Past the end there is no embedded file: a failure, not an empty page.
  said = RunTool("--embedded " + std::to_string(outer.size() + 10) + " -o " + (dir / "none.png") + " " +
                     (dir / "outer.ps"),
                 &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("is past the end of the file"), std::string::npos) << said;
}

// Pictures past the tools' limit (a box, or the letter page, at the
// resolution) are refused with their size before the server is asked.
TEST(PreviewTool, RefusesPicturesPastTheLimit) {
  zx::test::TempDir dir;
  struct Case { std::string file, args, message; };
  const Case cases[] = {
      {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30000 30000\n", "", "would be 30000x30000 pixels"},
      {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n", "-r 1e300", "the limit is 32767 a side"},
      {"%!PS\n0 0 moveto\n", "-r 4000", "would be 34000x44000 pixels"},  // the letter page
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(zx::test::WriteFile(dir / "big.eps", c.file));
    int status = -1;
    const std::string said = RunTool(c.args + " -o " + (dir / "big.png") + " " + (dir / "big.eps"), &status);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }
}

// An error ends the file; what it painted before stays in the picture,
// which is still written.
TEST(PreviewTool, ErrorKeepsWhatWasPainted) {
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "half.eps",
                                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
                                  "0 0 10 10 rectfill\n1 nosuchop\n10 0 10 10 rectfill\n"));
  int status = -1;
  std::string said = RunTool("-o " + (dir / "half.png") + " " + (dir / "half.eps"), &status);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("wrote"), std::string::npos) << said;
  Png png;
  ASSERT_TRUE(ReadPng(dir / "half.png", png));
  EXPECT_EQ(png.At(2, 5, 0), 0);
  EXPECT_EQ(png.At(17, 5, 0), 255);
}

// A truncated file, cut inside a string, is reported in the words the
// other tools use, and the picture painted before the cut is written.
TEST(PreviewTool, TruncatedFileIsAnUnexpectedEndOfFile) {
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "cut.eps",
                                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
                                  "0 0 10 10 rectfill\n(Helvetica is cut her"));
  int status = -1;
  std::string said = RunTool("-o " + (dir / "cut.png") + " " + (dir / "cut.eps"), &status);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("cut.eps: unexpected end of file (status 7)"), std::string::npos) << said;
  Png png;
  ASSERT_TRUE(ReadPng(dir / "cut.png", png));
  EXPECT_EQ(png.At(2, 5, 0), 0);
}

// A DOS EPS file as page-layout programs write it, whose trailer gives its
// box twice: the PostScript section is imaged at the last box, without
// --embedded, and the TIFF preview after it is not read.
TEST(PreviewTool, DosEpsFileWithTwoTrailerBoxes) {
  zx::test::TempDir dir;
  const std::string ps =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
      "0 0 40 10 rectfill\nshowpage\n%%Trailer\n%%BoundingBox: 0 0 30 30\n"
      "%%BoundingBox: 0 0 40 20\n%%EOF\n";
  ASSERT_TRUE(zx::test::WriteFile(dir / "fig.eps", vgxtk_test::DosEps(ps, vgxtk_test::TiffWithText())));
  int status = -1;
  std::string said = RunTool("-o " + (dir / "fig.png") + " " + (dir / "fig.eps"), &status);
  EXPECT_EQ(status, 0) << said;
  Png png;
  ASSERT_TRUE(ReadPng(dir / "fig.png", png));
  EXPECT_EQ(png.w, 40u);
  EXPECT_EQ(png.h, 20u);
  EXPECT_EQ(png.At(20, 15, 0), 0);    // the lower half painted
  EXPECT_EQ(png.At(20, 5, 0), 255);   // the upper half cleared, not the preview's fill
}

TEST(PreviewTool, AnotherLibvgxCanBePutInFront) {
  // The recording stand-in answers every imaging as a success, even of a
  // file the real library fails on: the toolkit took the one in front.
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "bad.eps",
                                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 8\nnosuchop\n"));
  int status = -1;
  std::string said = RunTool("-o " + (dir / "bad.png") + " " + (dir / "bad.eps"), &status);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("PostScript error (status 5)"), std::string::npos) << said;
  said = RunTool("-o " + (dir / "bad.png") + " " + (dir / "bad.eps"), &status,
                 "LD_LIBRARY_PATH=" VGXTK_STUB_DIR " ");
  EXPECT_EQ(status, 0) << said;
}

}  // namespace
