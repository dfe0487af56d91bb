// filter_eexec: the eexec decryption of Type 1 fonts, as a cipher fed in
// pieces (what a whole font file's eexec part goes through) and as a
// stream over the eexec operator's file.
//
// The cipher: plain = cipher ^ (r >> 8), then r = (cipher + r) * 52845 +
// 22719, from r = 55665.
#include <algorithm>

#include "stream/filter_frame.hh"

namespace vgx {

namespace {

constexpr uint16_t kEexecC1 = 52845, kEexecC2 = 22719;

bool EexecSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
int EexecHex(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t EexecCipher::Decrypt(const uint8_t* cipher, size_t n, uint8_t* out) {
  size_t made = 0;
  uint16_t r = r_;
  size_t i = 0;
  for (; i < n && skip_ > 0; i++, skip_--) r = static_cast<uint16_t>((cipher[i] + r) * kEexecC1 + kEexecC2);
  for (; i < n; i++) {
    const uint8_t c = cipher[i];
    out[made++] = static_cast<uint8_t>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * kEexecC1 + kEexecC2);
  }
  r_ = r;
  return made;
}

// The four leading cipher bytes are always dropped, so the plain bytes of
// a piece never outnumber its input bytes, the kept head included.
size_t EexecCipher::Feed(const uint8_t* in, size_t n, uint8_t* out, size_t* used) {
  const uint8_t* p = in;
  const uint8_t* end = in + n;
  size_t made = 0;
  if (used) *used = n;
  if (!decided_) {
    while (p < end && nhead_ == 0 && EexecSpace(*p) && *p != 0) p++;
    while (p < end && nhead_ < 4) head_[nhead_++] = *p++;
    if (nhead_ < 4) return 0;  // the form is not known yet
    decided_ = true;
    hex_ = true;
    for (uint8_t c : head_) hex_ = hex_ && EexecHex(c) >= 0;
    // The kept bytes go through the same path as the rest.
    made = Feed(head_, 4, out);
  }
  if (!hex_) return made + Decrypt(p, static_cast<size_t>(end - p), out + made);
  if (ended_) {
    if (used) *used = static_cast<size_t>(p - in);
    return made;
  }
  uint8_t buf[256];
  size_t k = 0;
  for (; p < end; p++) {
    if (EexecSpace(*p)) continue;
    const int v = EexecHex(*p);
    if (v < 0) {
      ended_ = true;
      break;
    }
    if (high_ < 0) {
      high_ = v;
      continue;
    }
    buf[k++] = static_cast<uint8_t>(high_ << 4 | v);
    high_ = -1;
    if (k == sizeof buf) {
      made += Decrypt(buf, k, out + made);
      k = 0;
    }
  }
  made += Decrypt(buf, k, out + made);
  if (used) *used = static_cast<size_t>(p - in);
  return made;
}

namespace filter {
namespace {

class EexecDecode final : public FilterBase {
 public:
  using FilterBase::FilterBase;

 protected:
  int Underflow() override {
    Reclaim();
    while (!closed && !cipher_.ended()) {
      int st = src_->Fill();
      if (st != kData) return st;
      const size_t n = std::min<size_t>(src_->avail(), 64);
      const size_t at = buf_.size();
      buf_.resize(at + n);
      size_t used = 0;
      const size_t made = cipher_.Feed(src_->data(), n, reinterpret_cast<uint8_t*>(&buf_[at]), &used);
      buf_.resize(at + made);
      src_->Skip(used);
      if (made) return kData;
    }
    return kEOF;
  }

 private:
  EexecCipher cipher_;
};

}  // namespace
}  // namespace filter

StreamPtr MakeEexecDecode(StreamPtr src) { return std::make_shared<filter::EexecDecode>(std::move(src)); }

}  // namespace vgx
