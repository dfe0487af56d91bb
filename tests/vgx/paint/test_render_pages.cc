// vgx-render with documents of several pages, run as a user runs it: one
// PNG per page with "%d" in the output name, pages picked with -p, the
// resolution and the box's corner kept on every page, each page erased,
// and a page cut short by an error still written.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.hh"

namespace {

struct Box {
  unsigned x0, y0, x1, y1;  // PNG pixels, rows from the top
  bool operator==(const Box&) const = default;
};

// The bounding box of a PNG's black pixels, and whether every pixel in it
// is black and every other one white; false when it is no PNG.
bool BlackBox(const std::string& path, Box* box, bool* solid) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return false;
  *box = {img.width, img.height, 0, 0};
  size_t black = 0;
  for (unsigned y = 0; y < img.height; ++y)
    for (unsigned x = 0; x < img.width; ++x)
      if (px[y * img.width + x] == 0) {
        ++black;
        *box = {std::min(box->x0, x), std::min(box->y0, y), std::max(box->x1, x + 1), std::max(box->y1, y + 1)};
      }
  size_t white = static_cast<size_t>(std::count(px.begin(), px.end(), 255));
  *solid = black > 0 && black == static_cast<size_t>(box->x1 - box->x0) * (box->y1 - box->y0) &&
           black + white == px.size();
  return true;
}

int Render(const std::string& args, std::string* err) {
  zx::test::TempDir tmp;
  std::string cmd = std::string(VGX_RENDER) + " " + args + " 2>" + tmp / "err";
  int st = std::system(cmd.c_str());
  *err = zx::test::ReadFile(tmp / "err");
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Three pages in a 100 by 100 point box whose corner is at (5, 5); at 144
// dpi a point is two pixels.  Page 2 scales before initmatrix; page 3 asks
// for another resolution, which a display's page does not take.
constexpr char kThreePages[] =
    "%!PS-Adobe-3.0\n%%BoundingBox: 5 5 105 105\n%%Pages: 3\n"
    "%%Page: 1 1\nsave 10 10 20 20 rectfill restore showpage\n"
    "%%Page: 2 2\n3 3 scale initmatrix 50 50 10 10 rectfill showpage\n"
    "%%Page: 3 3\n<< /HWResolution [600 600] /PageSize [100 100] >> setpagedevice\n"
    "70 10 20 30 rectfill showpage\n%%EOF\n";
const Box kPage1{10, 150, 50, 190}, kPage2{90, 90, 110, 110}, kPage3{130, 130, 170, 190};

void ExpectPage(const std::string& path, const Box& expected) {
  SCOPED_TRACE(path);
  Box b{};
  bool solid = false;
  ASSERT_TRUE(BlackBox(path, &b, &solid));
  EXPECT_EQ(b, expected);
  EXPECT_TRUE(solid);
}

class RenderPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zx::test::HaveDisplay());
    ASSERT_TRUE(zx::test::WriteFile(tmp / "doc.ps", kThreePages));
  }
  zx::test::TempDir tmp;
};

TEST_F(RenderPages, EachPageToItsFile) {
  std::string err;
  ASSERT_EQ(Render("-r 144 -o " + tmp / "p-%d.png " + tmp / "doc.ps", &err), 0) << err;
  EXPECT_EQ(err, "");
  ExpectPage(tmp / "p-1.png", kPage1);
  ExpectPage(tmp / "p-2.png", kPage2);
  ExpectPage(tmp / "p-3.png", kPage3);
  EXPECT_EQ(zx::test::ReadFile(tmp / "p-4.png"), "");
}

TEST_F(RenderPages, PagesPickedAndCounted) {
  std::string err;
  // Without %d the first page asked for is written, and the count told.
  ASSERT_EQ(Render("-r 144 -o " + tmp / "one.png " + tmp / "doc.ps", &err), 0) << err;
  ExpectPage(tmp / "one.png", kPage1);
  EXPECT_NE(err.find("3 pages; wrote page 1"), std::string::npos) << err;
  ASSERT_EQ(Render("-r 144 -p 2 -o " + tmp / "two.png " + tmp / "doc.ps", &err), 0) << err;
  ExpectPage(tmp / "two.png", kPage2);
  ASSERT_EQ(Render("-r 144 -p 2-3 -o " + tmp / "q%02d.png " + tmp / "doc.ps", &err), 0) << err;
  EXPECT_EQ(zx::test::ReadFile(tmp / "q01.png"), "");
  ExpectPage(tmp / "q02.png", kPage2);
  ExpectPage(tmp / "q03.png", kPage3);
  EXPECT_EQ(Render("-p 4 -o " + tmp / "x.png " + tmp / "doc.ps", &err), 1);
  EXPECT_NE(err.find("no page 4 (the document has 3)"), std::string::npos) << err;
  for (const char* bad : {"-p 0", "-p 3-2", "-p x", "-o " "a%s.png", "-o " "a%d%d.png"})
    EXPECT_EQ(Render(std::string(bad) + " " + tmp / "doc.ps", &err), 2) << bad;
}

// An error is reported with its line and the page goes on; a page that an
// error cuts off before its showpage is still written; the status is 1.
TEST_F(RenderPages, ErrorsKeepWhatWasPainted) {
  ASSERT_TRUE(zx::test::WriteFile(tmp / "bad.ps",
                                  "%!PS\n%%BoundingBox: 5 5 105 105\n10 10 20 20 rectfill\n1 nosuchop\nshowpage\n"
                                  "50 50 10 10 rectfill { 1 nosuchop showpage } exec\n"));
  std::string err;
  EXPECT_EQ(Render("-r 144 -o " + tmp / "b-%d.png " + tmp / "bad.ps", &err), 1);
  EXPECT_NE(err.find("bad.ps:4: undefined; offending command: nosuchop"), std::string::npos) << err;
  EXPECT_NE(err.find("bad.ps:6: undefined; offending command: nosuchop"), std::string::npos) << err;
  ExpectPage(tmp / "b-1.png", kPage1);
  ExpectPage(tmp / "b-2.png", kPage2);
  EXPECT_EQ(zx::test::ReadFile(tmp / "b-3.png"), "");
}

}  // namespace
