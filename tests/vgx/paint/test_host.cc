// An interpreter over a host of its own, as a second kind of owner would
// make one: what leaves the language reaches the host, and painting goes
// to the device the host supplies, with no display anywhere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lang/interp.hh"
#include "paint/bridge.hh"
#include "paint/device_host.hh"

namespace {

namespace gfx = vgx::gfx;

// A device that counts what is painted on it, and a host that keeps
// everything else the interpreter hands it.
class CountingDevice final : public vgx::DeviceHost, public gfx::Canvas {
 public:
  gfx::IRect Bounds() const override { return {0, 0, 100, 100}; }
  void FillSpans(const gfx::SpanSet& spans, unsigned long) override {
    pixels += spans.PixelCount();
  }
  gfx::Result PutPixels(const gfx::SpanSet& spans, const RowPixels&) override {
    pixels += spans.PixelCount();
    return gfx::Result::kOk;
  }
  gfx::Canvas* Canvas(const gfx::Target& t) override {
    if (drawables.empty() || drawables.back() != t.drawable) drawables.push_back(t.drawable);
    return this;
  }
  void Flush() override { ++flushes; }

  uint64_t pixels = 0;
  int flushes = 0;
  std::vector<unsigned long> drawables;  // as the target changed
};

class TestHost final : public vgx::Host {
 public:
  void Text(const char* p, size_t n) override { text.append(p, n); }
  void Error(const char* name, const char* command) override {
    errors += std::string(name) + " " + command + "\n";
  }
  void Result(vgx::Interp& in, int tag, const vgx::Obj& o) override {
    results += std::to_string(tag) + " " + vgx::ToDisplay(in, o, true) + "\n";
  }
  void Warning(const char* message) override { warnings += message; }
  vgx::DeviceHost* Devices() override { return devices; }

  vgx::DeviceHost* devices = nullptr;
  std::string text, errors, results, warnings;
};

class HostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vgx::AddPaintingOperators(); }

  std::string Run(const std::string& program) {
    host.text.clear();
    input->Append(program.data(), program.size());
    in->Run();
    in->output->FlushOut();
    return host.text;
  }

  TestHost host;
  CountingDevice device;
  vgx::Space space;
  std::shared_ptr<vgx::InputStream> input = std::make_shared<vgx::InputStream>();
  std::unique_ptr<vgx::Interp> in = std::make_unique<vgx::Interp>(&space, input, &host);
};

TEST_F(HostTest, TextErrorsAndResultsGoToTheHost) {
  EXPECT_EQ(Run("3 4 add =\n(abc) 2 printobject [1 true] 5 printobject\nnosuchname\n"), "7\n");
  EXPECT_EQ(host.results, "2 (abc)\n5 [1 true]\n");
  EXPECT_EQ(host.errors, "undefined nosuchname\n");
  // A font file that cannot be had is a warning, and text goes on.
  EXPECT_EQ(Run("/NoSuchFont-Bold findfont 10 scalefont setfont (ab) stringwidth pop =\n"),
            "12.0\n");
  EXPECT_NE(host.warnings.find("NoSuchFont-Bold"), std::string::npos);
}

TEST_F(HostTest, PaintingGoesToTheDeviceTheHostSupplies) {
  // A host without devices paints nowhere; painting still works.
  EXPECT_EQ(Run("0 0 10 10 rectfill showpage (painted) =\n"), "painted\n");
  EXPECT_EQ(host.errors, "");

  host.devices = &device;
  // The page that showpage began starts erased (the device's 100 by 100
  // pixels) when painting on it begins.
  Run("0 7 0 100 setXgcdrawable 0 0 10 10 rectfill\n");
  EXPECT_EQ(device.pixels, 10100u);
  EXPECT_EQ(device.flushes, 0);
  // The device hears of a new drawable, and showpage flushes it.
  Run("0 8 0 100 setXgcdrawable 0 0 5 4 rectfill showpage copypage\n");
  EXPECT_EQ(device.pixels, 10120u);
  EXPECT_EQ(device.drawables, (std::vector<unsigned long>{7, 8}));
  EXPECT_EQ(device.flushes, 2);
  // Glyph procedures run for their widths paint nothing on it.
  Run("/F << /FontType 3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
      "/Encoding 256 array dup 97 /a put /BuildChar { pop pop 100 0 setcharwidth "
      "0 0 100 100 rectfill } >> definefont 10 scalefont setfont (aaa) stringwidth pop pop\n");
  EXPECT_EQ(device.pixels, 10120u);
  EXPECT_EQ(host.errors, "");
}

}  // namespace
