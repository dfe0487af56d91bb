// filter_lzw: LZWDecode, codes of 9 to 12 bits with the clear (256) and
// end-of-data (257) codes; EarlyChange 1 widens the codes one entry early,
// as most encoders do.
#include <vector>

#include "stream/filter_frame.hh"

namespace vgx {
namespace filter {
namespace {

class LZWDecode : public DecodeFilter {
 public:
  LZWDecode(StreamPtr src, int early) : DecodeFilter(std::move(src)), early_(early) { Reset(); }

 protected:
  // Takes bytes only until one code is complete, so fewer than 8 bits are left over after each
  // code. Those bits wait in bits_ for the next call, and whole bytes after the end code stay in
  // the source.
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    while (true) {
      while (nbits_ < width_ && i < n) {
        bits_ = bits_ << 8 | p[i++];
        nbits_ += 8;
      }
      if (nbits_ < width_) return i;
      unsigned code = (bits_ >> (nbits_ - width_)) & ((1u << width_) - 1);
      nbits_ -= width_;
      if (code == 256) {
        Reset();
        continue;
      }
      if (code == 257) {
        eod_ = true;
        return i;
      }
      std::string entry;
      if (code < next_) {
        entry = table_[code];
      } else if (code == next_ && prev_ >= 0) {
        // The code names the entry this very step is about to add: the previous string plus its
        // own first byte. After a clear, codes 65 and 258 give "A" and then "AA".
        entry = table_[prev_] + table_[prev_][0];
      } else {
        error_ = true;
        return i;
      }
      buf_ += entry;
      // The first code after a clear adds nothing, and a full table stays as it is until the next
      // clear.
      if (prev_ >= 0 && next_ < 4096) {
        table_.push_back(table_[prev_] + entry[0]);
        ++next_;
      }
      prev_ = static_cast<int>(code);
      // With early_ 1, 9-bit codes end once next_ reaches 511; with 0, at 512.
      unsigned limit = (1u << width_) - static_cast<unsigned>(early_);
      if (next_ >= limit && width_ < 12) ++width_;
    }
  }

 private:
  void Reset() {
    table_.clear();
    for (int c = 0; c < 256; ++c) table_.emplace_back(1, static_cast<char>(c));
    // Empty places for 256 and 257 keep each table index equal to its code.
    table_.emplace_back();
    table_.emplace_back();
    next_ = 258;
    width_ = 9;
    prev_ = -1;
  }
  std::vector<std::string> table_;
  unsigned next_ = 258, width_ = 9;
  int prev_ = -1, early_;
  uint64_t bits_ = 0;
  unsigned nbits_ = 0;
};

}  // namespace
}  // namespace filter

StreamPtr MakeLZWDecode(StreamPtr src, int early_change, const PredictorParams& p) {
  if (!PredictorParamsValid(p)) return nullptr;
  return MakePredictorDecode(std::make_shared<filter::LZWDecode>(std::move(src), early_change), p);
}

}  // namespace vgx
