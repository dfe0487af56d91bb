// filter_runlength: RunLengthDecode and RunLengthEncode.
#include "stream/filter_frame.hh"

namespace vgx {
namespace filter {
namespace {

class RunLengthDecode : public DecodeFilter {
 public:
  using DecodeFilter::DecodeFilter;

 protected:
  // A run is decoded only once all of it is there.
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    while (i < n) {
      uint8_t len = p[i];
      if (len == 128) {
        eod_ = true;
        // The mark itself is consumed; what follows it stays in the source.
        return i + 1;
      }
      if (len < 128) {
        // The length byte plus len + 1 literals: len 2 needs 4 bytes. Stopping here leaves i on
        // the length byte, so the run is read afresh when more has come.
        if (n - i < static_cast<size_t>(len) + 2) break;
        buf_.append(reinterpret_cast<const char*>(p + i + 1), len + 1);
        i += len + 2;
      } else {
        if (n - i < 2) break;
        // Length 255 means 2 copies, 129 means 128.
        buf_.append(257 - len, static_cast<char>(p[i + 1]));
        i += 2;
      }
    }
    return i;
  }
};

class RunLengthEncode : public EncodeFilter {
 public:
  using EncodeFilter::EncodeFilter;

 protected:
  // Buffers everything and writes literal runs and repeats of at most 128.
  void Encode(const uint8_t* p, size_t n, std::string* out) override {
    pending_.append(reinterpret_cast<const char*>(p), n);
    if (pending_.size() > 4096) Flush(out, false);
  }
  void End(std::string* out) override {
    Flush(out, true);
    *out += static_cast<char>(128);
  }

 private:
  // Encodes pending_ from the front and erases what was written. Unless all is set, it stops once
  // no more than 128 bytes remain.
  void Flush(std::string* out, bool all) {
    size_t i = 0, n = pending_.size();
    size_t keep = all ? 0 : 128;  // a run may continue into later data
    while (i + keep < n) {
      size_t r = 1;
      while (i + r < n && r < 128 && pending_[i + r] == pending_[i]) ++r;
      if (r >= 2) {
        *out += static_cast<char>(257 - r);
        *out += pending_[i];
        i += r;
        continue;
      }
      // A literal run ends just before two equal bytes, so that they start a repeat: "abccc"
      // becomes 1, 'a', 'b', then 254, 'c'. The byte at i is already known to differ from its
      // successor, if it has one, so every run holds at least one byte.
      size_t j = i + 1;
      while (j < n && j - i < 128 && !(j + 1 < n && pending_[j] == pending_[j + 1])) ++j;
      *out += static_cast<char>(j - i - 1);
      out->append(pending_, i, j - i);
      i = j;
    }
    pending_.erase(0, i);
  }
  std::string pending_;
};

}  // namespace
}  // namespace filter

StreamPtr MakeRunLengthDecode(StreamPtr src) { return std::make_shared<filter::RunLengthDecode>(std::move(src)); }
StreamPtr MakeRunLengthEncode(StreamPtr target) {
  return std::make_shared<filter::RunLengthEncode>(std::move(target));
}

}  // namespace vgx
