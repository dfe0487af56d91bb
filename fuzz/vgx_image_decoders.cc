// The image decoders: the first bytes choose the image (size, depth,
// components, Decode polarity) and the filter (none, FlateDecode,
// DCTDecode); the rest is the encoded data.  The samples are decoded and
// painted into a canvas that keeps nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_quiet.hh"
#include "gfx/gfx.hh"
#include "stream/filter.hh"

namespace {

class Sink final : public vgx::gfx::Canvas {
 public:
  vgx::gfx::IRect Bounds() const override { return {0, 0, 64, 64}; }
  void FillSpans(const vgx::gfx::SpanSet&, unsigned long) override {}
  vgx::gfx::Result PutPixels(const vgx::gfx::SpanSet& spans, const RowPixels& pixels) override {
    unsigned long row[64];
    for (const auto& s : spans.spans()) pixels(s.y, s.x0, s.x1, row);
    return vgx::gfx::Result::kOk;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  using namespace vgx::gfx;
  if (size < 4) return 0;
  static constexpr int kBits[] = {1, 2, 4, 8, 12};
  ImageParams p;
  p.width = 1 + data[0] % 48;
  p.height = 1 + data[1] % 48;
  p.bits = kBits[data[2] % 5];
  p.components = (data[2] / 5) % 3 == 0 ? 1 : (data[2] / 5) % 3 == 1 ? 3 : 4;
  p.space = ColorSpace::Device(p.components == 1 ? SpaceFamily::kGray
                               : p.components == 3 ? SpaceFamily::kRGB
                                                   : SpaceFamily::kCMYK);
  p.mask = (data[3] & 3) == 3;
  if (p.mask) {
    p.bits = 1;
    p.components = 1;
  }
  if (data[3] & 4)
    for (int i = 0; i < p.components; ++i) p.decode.insert(p.decode.end(), {1.0, 0.0});
  p.matrix = Matrix::Scale(p.width / 64.0, p.height / 64.0);
  if (CheckImage(p) != Result::kOk) return 0;
  std::shared_ptr<vgx::Stream> src =
      std::make_shared<vgx::BytesStream>(std::string(reinterpret_cast<const char*>(data + 4), size - 4));
  switch ((data[3] >> 3) % 3) {
    case 1: src = vgx::MakeFlateDecode(src); break;
    case 2: src = vgx::MakeDCTDecode(src); break;
    default: break;
  }
  if (!src) return 0;
  Image img(p);
  img.ReadFrom(*src);
  GState gs;
  Sink sink;
  img.Paint(sink, gs);
  return 0;
}
