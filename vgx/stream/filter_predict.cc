// filter_predict: the predictors of LZWDecode and FlateDecode.  TIFF
// predictor 2 adds each sample to the one a pixel to its left; the PNG
// predictors (10 to 15 alike: each row says its own filter type) undo the
// row filters None, Sub, Up, Average and Paeth a row at a time.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "stream/filter_frame.hh"

namespace vgx {
namespace filter {
namespace {

uint32_t GetBits(const uint8_t* row, size_t i, int bits) {
  if (bits == 16) return static_cast<uint32_t>(row[2 * i]) << 8 | row[2 * i + 1];
  const size_t bit = i * static_cast<size_t>(bits);
  return (row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
}

void PutBits(uint8_t* row, size_t i, int bits, uint32_t v) {
  if (bits == 16) {
    row[2 * i] = static_cast<uint8_t>(v >> 8);
    row[2 * i + 1] = static_cast<uint8_t>(v);
    return;
  }
  const size_t bit = i * static_cast<size_t>(bits);
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
  row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((v << shift) & mask));
}

class PredictorDecode final : public DecodeFilter {
 public:
  PredictorDecode(StreamPtr src, const PredictorParams& p, size_t row, size_t bpp)
      : DecodeFilter(std::move(src)),
        png_(p.predictor >= 10),
        bits_(p.bits),
        colors_(static_cast<size_t>(p.colors)),
        samples_(static_cast<size_t>(p.colors) * static_cast<size_t>(p.columns)),
        bpp_(bpp),
        in_(row + (png_ ? 1 : 0), 0),
        row_(row, 0),
        above_(png_ ? row : 0, 0) {}

 protected:
  // Gathers encoded rows and decodes each one complete; a partial last row
  // is dropped, as the data end there.
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    while (i < n) {
      const size_t k = std::min(n - i, in_.size() - have_);
      std::copy(p + i, p + i + k, in_.data() + have_);
      have_ += k;
      i += k;
      if (have_ < in_.size()) break;
      have_ = 0;
      if (!DecodeRow()) {
        error_ = true;  // a bad filter type: nothing after it is trusted
        return i;
      }
      const std::vector<uint8_t>& made = png_ ? above_ : row_;
      buf_.append(reinterpret_cast<const char*>(made.data()), made.size());
    }
    return i;
  }

 private:
  // Decodes in_: TIFF over row_, which holds the row before, so that
  // row_[i - bpp] is already this row's; PNG into row_ from above_.
  bool DecodeRow() {
    const size_t n = row_.size();
    if (!png_) {
      if (bits_ == 8) {
        for (size_t i = 0; i < n; ++i) row_[i] = static_cast<uint8_t>(in_[i] + (i >= bpp_ ? row_[i - bpp_] : 0));
        return true;
      }
      const uint32_t mask = bits_ == 16 ? 0xffff : (1u << bits_) - 1;
      std::copy(in_.begin(), in_.end(), row_.begin());
      for (size_t s = colors_; s < samples_; ++s)
        PutBits(row_.data(), s, bits_, (GetBits(row_.data(), s, bits_) + GetBits(row_.data(), s - colors_, bits_)) & mask);
      return true;
    }
    // One loop per row filter type: a row has one type throughout.
    const uint8_t type = in_[0];
    if (type > 4) return false;
    const uint8_t* in = in_.data() + 1;
    uint8_t* cur = row_.data();
    const uint8_t* up = above_.data();
    const size_t b = std::min(bpp_, n);
    switch (type) {
      case 0: std::copy(in, in + n, cur); break;
      case 1:
        std::copy(in, in + b, cur);
        for (size_t i = b; i < n; ++i) cur[i] = static_cast<uint8_t>(in[i] + cur[i - bpp_]);
        break;
      case 2:
        for (size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(in[i] + up[i]);
        break;
      case 3:
        for (size_t i = 0; i < b; ++i) cur[i] = static_cast<uint8_t>(in[i] + up[i] / 2);
        for (size_t i = b; i < n; ++i) cur[i] = static_cast<uint8_t>(in[i] + (cur[i - bpp_] + up[i]) / 2);
        break;
      default:
        for (size_t i = 0; i < b; ++i) cur[i] = static_cast<uint8_t>(in[i] + up[i]);  // Paeth of 0, b, 0 is b
        for (size_t i = b; i < n; ++i) {
          const int l = cur[i - bpp_], u = up[i], c = up[i - bpp_];
          const int q = l + u - c, pa = std::abs(q - l), pb = std::abs(q - u), pc = std::abs(q - c);
          cur[i] = static_cast<uint8_t>(in[i] + ((pa <= pb && pa <= pc) ? l : pb <= pc ? u : c));
        }
        break;
    }
    above_.swap(row_);  // this row is the next one's row above
    return true;
  }

  bool png_;
  int bits_;
  size_t colors_, samples_, bpp_;
  std::vector<uint8_t> in_;      // the row being gathered, with its type byte
  std::vector<uint8_t> row_;     // TIFF: the row decoded last; PNG: the row being decoded
  std::vector<uint8_t> above_;   // PNG: the row decoded last (zeros before the first)
  size_t have_ = 0;
};

}  // namespace
}  // namespace filter

bool PredictorParamsValid(const PredictorParams& p) {
  if (p.predictor != 1 && p.predictor != 2 && !(p.predictor >= 10 && p.predictor <= 15)) return false;
  if (p.colors < 1 || p.colors > 32 || p.columns < 1 || p.columns > (1 << 24)) return false;
  if (p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8 && p.bits != 16) return false;
  // A row is held twice: no more than 16 MB of it.
  return static_cast<uint64_t>(p.colors) * static_cast<uint64_t>(p.bits) * static_cast<uint64_t>(p.columns) <=
         uint64_t{8} << 24;
}

StreamPtr MakePredictorDecode(StreamPtr src, const PredictorParams& p) {
  if (!src || !PredictorParamsValid(p)) return nullptr;
  if (p.predictor == 1) return src;
  const size_t bits = static_cast<size_t>(p.colors) * static_cast<size_t>(p.bits);
  const size_t row = (bits * static_cast<size_t>(p.columns) + 7) / 8;
  const size_t bpp = std::max<size_t>(1, bits / 8);
  try {
    return std::make_shared<filter::PredictorDecode>(std::move(src), p, row, bpp);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace vgx
