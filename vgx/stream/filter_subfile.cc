// filter_subfile: SubFileDecode, a part of its source up to a count of
// bytes or of occurrences of a marker string.
#include <algorithm>

#include "stream/filter_frame.hh"

namespace vgx {
namespace filter {
namespace {

class SubFileDecode : public DecodeFilter {
 public:
  SubFileDecode(StreamPtr src, long count, std::string eod)
      : DecodeFilter(std::move(src)), count_(count), eod_string_(std::move(eod)) {
    if (count_ == 0 && !eod_string_.empty()) count_ = 1;  // stop at the first occurrence
    if (eod_string_.empty() && count == 0) unlimited_ = true;
  }

 protected:
  size_t Decode(const uint8_t* p, size_t n) override {
    if (unlimited_) {
      buf_.append(reinterpret_cast<const char*>(p), n);
      return n;
    }
    if (eod_string_.empty()) {  // a byte count
      size_t k = std::min<size_t>(n, static_cast<size_t>(count_));
      buf_.append(reinterpret_cast<const char*>(p), k);
      count_ -= static_cast<long>(k);
      if (count_ == 0) eod_ = true;
      return k;
    }
    // Pass bytes that cannot start an occurrence; hold back a possible
    // partial occurrence at the end until more arrives.
    const size_t m = eod_string_.size();
    size_t i = 0;
    while (i < n) {
      size_t k = 0;
      while (k < m && i + k < n && p[i + k] == static_cast<uint8_t>(eod_string_[k])) ++k;
      if (k == m) {
        if (--count_ == 0) {
          eod_ = true;
          return i + m;
        }
        buf_.append(eod_string_);
        i += m;
        continue;
      }
      if (i + k == n) return i;  // a possible occurrence runs past the data
      buf_ += static_cast<char>(p[i]);
      ++i;
    }
    return i;
  }

 private:
  long count_;
  std::string eod_string_;
  bool unlimited_ = false;
};

}  // namespace
}  // namespace filter

StreamPtr MakeSubFileDecode(StreamPtr src, long count, std::string eod_string) {
  return std::make_shared<filter::SubFileDecode>(std::move(src), count, std::move(eod_string));
}

}  // namespace vgx
