// filter_ascii: ASCIIHexDecode and ASCII85Decode, and their encoders.
#include "stream/filter_frame.hh"

namespace vgx {

// Turns k base-85 digits into k - 1 bytes, high byte first, and appends nothing when the value is
// too large. Missing digits count as 84, since zeros could round the last byte down. The byte 0x4D
// is encoded as digits 24 and 63: padded with 84s they give 1292118999, whose top byte is 0x4D,
// while zeros would give 0x4C.
bool A85Group(const uint32_t digits[5], int k, std::string* out) {
  uint64_t v = 0;
  for (int j = 0; j < 5; ++j) v = v * 85 + (j < k ? digits[j] : 84);
  // Five digits reach 85^5 - 1 = 4437053124, past 32 bits, so the sum is kept in 64 bits for this
  // test.
  if (v > 0xffffffffull) return false;
  for (int j = 0; j < k - 1; ++j) *out += static_cast<char>((v >> (8 * (3 - j))) & 0xff);
  return true;
}

namespace filter {
namespace {

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class HexDecode : public DecodeFilter {
 public:
  using DecodeFilter::DecodeFilter;

 protected:
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    for (; i < n; ++i) {
      uint8_t c = p[i];
      if (c == '>') {
        Finish();
        eod_ = true;
        return i + 1;
      }
      if (IsSpace(c)) continue;
      int v = HexValue(c);
      if (v < 0) {
        error_ = true;
        // Bytes decoded before the bad character stay in buf_, and the frame's Underflow delivers
        // them before it reports the error.
        return i;
      }
      if (hi_ < 0) {
        hi_ = v;
      } else {
        buf_ += static_cast<char>(hi_ << 4 | v);
        hi_ = -1;
      }
    }
    return i;
  }
  // An odd last digit counts as if 0 followed it: "7>" gives 0x70. Runs at '>' or, when that is
  // missing, at the end of the source.
  void Finish() override {
    if (hi_ >= 0) buf_ += static_cast<char>(hi_ << 4);
    hi_ = -1;
  }

 private:
  // High digit waiting for its partner, or -1 for none; it outlives a Decode call, so a pair may
  // be split between pieces.
  int hi_ = -1;
};

class A85Decode : public DecodeFilter {
 public:
  using DecodeFilter::DecodeFilter;

 protected:
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    for (; i < n; ++i) {
      uint8_t c = p[i];
      if (IsSpace(c)) continue;
      if (c == '~') {
        // The '~' is left unread, so the next call sees it again with more input behind it.
        if (i + 1 >= n) return i;  // wait for the '>'
        if (p[i + 1] != '>') {
          error_ = true;
          return i;
        }
        Finish();
        eod_ = true;
        return i + 2;
      }
      // Stands for four zero bytes, but only between groups; inside one, 'z' lies above 'u' and
      // fails the range check below.
      if (c == 'z' && k_ == 0) {
        buf_.append(4, '\0');
        continue;
      }
      if (c < '!' || c > 'u') {
        error_ = true;
        return i;
      }
      group_[k_++] = c - '!';
      if (k_ == 5) Emit(5);
    }
    return i;
  }
  void Finish() override {
    // One digit alone cannot make a byte (k - 1 is 0), so it is an error.
    if (k_ == 1) error_ = true;
    else if (k_ > 1) Emit(k_);
    k_ = 0;
  }

 private:
  void Emit(int k) {
    if (!A85Group(group_, k, &buf_)) error_ = true;
    k_ = 0;
  }
  uint32_t group_[5] = {};
  int k_ = 0;
};

class HexEncode : public EncodeFilter {
 public:
  using EncodeFilter::EncodeFilter;

 protected:
  void Encode(const uint8_t* p, size_t n, std::string* out) override {
    for (size_t i = 0; i < n; ++i) {
      *out += "0123456789abcdef"[p[i] >> 4];
      *out += "0123456789abcdef"[p[i] & 15];
      if ((col_ += 2) >= 64) {
        *out += '\n';
        col_ = 0;
      }
    }
  }
  void End(std::string* out) override { *out += '>'; }

 private:
  int col_ = 0;
};

class A85Encode : public EncodeFilter {
 public:
  using EncodeFilter::EncodeFilter;

 protected:
  void Encode(const uint8_t* p, size_t n, std::string* out) override {
    for (size_t i = 0; i < n; ++i) {
      group_[k_++] = p[i];
      if (k_ == 4) {
        Emit(4, out);
        k_ = 0;
      }
    }
  }
  void End(std::string* out) override {
    if (k_ > 0) {
      // Zeroes bytes left from the previous group, which would otherwise leak into the last
      // digits.
      for (int j = k_; j < 4; ++j) group_[j] = 0;
      Emit(k_, out);
      k_ = 0;
    }
    *out += "~>";
  }

 private:
  void Emit(int k, std::string* out) {
    uint32_t v = static_cast<uint32_t>(group_[0]) << 24 | group_[1] << 16 | group_[2] << 8 | group_[3];
    // A short group of zeros is written out in digits, because 'z' always decodes to four bytes:
    // one zero byte becomes "!!".
    if (k == 4 && v == 0) {
      Put1('z', out);
      return;
    }
    char c[5];
    // Division yields the lowest digit first, so c is filled from the back.
    for (int j = 4; j >= 0; --j) {
      c[j] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    for (int j = 0; j < k + 1; ++j) Put1(c[j], out);
  }
  void Put1(char c, std::string* out) {
    *out += c;
    if (++col_ >= 72) {
      *out += '\n';
      col_ = 0;
    }
  }
  uint8_t group_[4] = {};
  int k_ = 0, col_ = 0;
};

}  // namespace
}  // namespace filter

StreamPtr MakeASCIIHexDecode(StreamPtr src) { return std::make_shared<filter::HexDecode>(std::move(src)); }
StreamPtr MakeASCII85Decode(StreamPtr src) { return std::make_shared<filter::A85Decode>(std::move(src)); }
StreamPtr MakeASCIIHexEncode(StreamPtr target) { return std::make_shared<filter::HexEncode>(std::move(target)); }
StreamPtr MakeASCII85Encode(StreamPtr target) { return std::make_shared<filter::A85Encode>(std::move(target)); }

}  // namespace vgx
