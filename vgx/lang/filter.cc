// filter: procedure data sources and the decode and encode filters.
#include "lang/filter.hh"
#include "lang/interp.hh"

#include <algorithm>
#include <cstring>

namespace vgx {

// Moves bytes between streams and PostScript objects, and translates them on the way. Decode
// filters are pulled: a reader's Underflow fills from the source, lets Decode turn those bytes
// into buf_, and skips what was used. Encode filters are pushed: Write encodes into a string and
// hands it to the target, and Close adds the end mark. Procedures stand at the ends of such
// chains, fed in chunks by ProcTarget or asked for more through kCall by ProcStream. Decoders and
// encoders keep partial groups in members, so data may be split anywhere between calls.
int StringTarget::Write(const uint8_t* p, size_t n) {
  // The string is looked up again on each write instead of keeping a pointer to its bytes, so a
  // body that is gone or of another kind gives an I/O error.
  Body* b = vm_.Get(str_.v.c.ref);
  if (closed || !b || b->kind != Kind::String) return kIOError;
  auto& v = static_cast<StringBody*>(b)->v;
  // Comparing with size minus offset avoids the overflow that offset plus length could have.
  if (str_.v.c.off > v.size() || str_.len > v.size() - str_.v.c.off) return kIOError;
  // A write that does not fit is stored in part and then reported: with 10 bytes of room, 8 used
  // and 5 offered, 2 are copied and the result is kIOError.
  size_t k = std::min(n, static_cast<size_t>(str_.len) - used_);
  std::copy(p, p + k, v.data() + str_.v.c.off + used_);
  used_ += k;
  return k == n ? kData : kIOError;
}

int ProcTarget::Write(const uint8_t* p, size_t n) {
  if (closed) return kIOError;
  out_.append(reinterpret_cast<const char*>(p), n);
  while (out_.size() >= kChunk) {
    std::string chunk = out_.substr(0, kChunk);
    // The chunk leaves out_ before the procedure runs, so an error thrown from the call does not
    // get the same bytes sent twice.
    out_.erase(0, kChunk);
    run_(proc_, chunk);
  }
  return kData;
}

// Sends a short chunk early. With nothing pending it must not call the procedure, because an empty
// string is how Close announces the end.
int ProcTarget::FlushOut() {
  if (closed || out_.empty()) return kData;
  std::string chunk;
  chunk.swap(out_);
  run_(proc_, chunk);
  return kData;
}

// Closed first, so an error in the last call cannot bring a second end.
void ProcTarget::Close() {
  if (closed) return;
  std::string chunk;
  chunk.swap(out_);
  closed = true;
  if (!chunk.empty()) run_(proc_, chunk);
  // The empty string marks the end of data and is sent even if nothing was ever written.
  run_(proc_, {});
}

// An empty feed means the procedure has no more data; from then on Underflow answers kEOF.
void ProcStream::Feed(const uint8_t* p, size_t n) {
  if (n == 0) ended_ = true;
  else buf_.append(reinterpret_cast<const char*>(p), n);
}

// More data always means running the procedure again (Fill hands out what
// is already buffered without asking).
int ProcStream::Underflow() {
  // kCall asks the caller to run the procedure: Interp::Token turns it into a Call exception, and
  // the execution loop then schedules the procedure.
  if (closed || ended_) return kEOF;
  return kCall;
}

// Turns k base-85 digits into k - 1 bytes. Missing digits count as 84, the highest, so that
// truncation keeps the right leading bytes: digits 24, 63 with k = 2 give 1292118999, whose top
// byte is 77, 'M'.
bool A85Group(const uint32_t digits[5], int k, std::string* out) {
  uint64_t v = 0;
  for (int j = 0; j < 5; ++j) v = v * 85 + (j < k ? digits[j] : 84);
  // Five digits can reach 4437053124, beyond 32 bits, hence the 64-bit sum and this check.
  if (v > 0xffffffffull) return false;
  for (int j = 0; j < k - 1; ++j) *out += static_cast<char>((v >> (8 * (3 - j))) & 0xff);
  return true;
}

// Follows source() down a chain of filters to the stream at the bottom; a stream without a source
// is returned itself. The argument must not be null.
std::shared_ptr<Stream> CallTarget(const std::shared_ptr<Stream>& s) {
  std::shared_ptr<Stream> t = s;
  while (t->source()) t = t->source();
  return t;
}

namespace {

int Hex(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// NUL counts as white space here, but vertical tab does not, and both text decoders reject it.
bool Space(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The frame of every decode filter: Decode consumes what it can of the
// source bytes given, appends its output to buf_, and says how many bytes it
// used; it sets eod_ at its end-of-data mark.  Finish is called at the end
// of the source.
class DecodeFilter : public Stream {
 public:
  explicit DecodeFilter(std::shared_ptr<Stream> src) : src_(std::move(src)) { readable = true; }
  std::shared_ptr<Stream> source() const override { return src_; }
  void Close() override {
    Stream::Close();
    eod_ = true;
  }

 protected:
  virtual size_t Decode(const uint8_t* p, size_t n) = 0;
  virtual void Finish() {}

  int Underflow() override {
    if (eod_ || closed) return kEOF;
    size_t before = avail();
    // The buffer is recycled once it is fully read; unread bytes are left in place and new output
    // goes after them.
    if (pos_ > 0 && pos_ == buf_.size()) {
      buf_.clear();
      pos_ = 0;
    }
    // One round may use input without giving output (white space, or a lone hex digit), so it
    // repeats until a byte appears or the data ends.
    while (avail() == before && !eod_) {
      int st = src_->Fill();
      if (st == kEOF) {
        Finish();
        eod_ = true;
        break;
      }
      // A source that blocks or needs its procedure run passes its status up. Decoder state is in
      // members, so a later call goes on from here.
      if (st != kData) return st;
      size_t used = Decode(src_->data(), src_->avail());
      if (error_) return kIOError;
      src_->Skip(used);
      // Happens when a unit is cut off, such as a run-length packet of which half has arrived.
      // Asking for one byte more than is available avoids spinning on the same input.
      if (used == 0 && avail() == before && !eod_) {
        // The decoder needs more than the source holds at once.
        int more = src_->FillTo(src_->avail() + 1);
        if (more == kEOF) {
          Finish();
          eod_ = true;
        } else if (more != kData) {
          return more;
        }
      }
    }
    // Output made before an end mark is delivered first; the next call reports kEOF through eod_.
    return avail() > before ? kData : kEOF;
  }

  std::shared_ptr<Stream> src_;
  bool eod_ = false, error_ = false;
};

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
      if (Space(c)) continue;
      int v = Hex(c);
      if (v < 0) {
        error_ = true;
        return i;
      }
      // hi_ outlives the call, so "4" at the end of one buffer and "1" at the start of the next
      // still make 0x41.
      if (hi_ < 0) {
        hi_ = v;
      } else {
        buf_ += static_cast<char>(hi_ << 4 | v);
        hi_ = -1;
      }
    }
    return i;
  }
  void Finish() override {
    // An odd last digit is taken as followed by 0: "7>" gives 0x70.
    if (hi_ >= 0) buf_ += static_cast<char>(hi_ << 4);
    hi_ = -1;
  }

 private:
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
      if (Space(c)) continue;
      if (c == '~') {
        // Returning i leaves the '~' unread in the source, so it is seen again together with the
        // next byte.
        if (i + 1 >= n) return i;  // wait for the '>'
        if (p[i + 1] != '>') {
          error_ = true;
          return i;
        }
        Finish();
        eod_ = true;
        return i + 2;
      }
      // The shorthand for four zero bytes counts only between groups. Inside a group 'z' falls
      // through to the range check, which rejects it since it lies above 'u'.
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
    // One digit alone cannot carry a whole byte, so it is an error; k digits give k - 1 bytes.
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

class RunLengthDecode : public DecodeFilter {
 public:
  using DecodeFilter::DecodeFilter;

 protected:
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    while (i < n) {
      uint8_t len = p[i];
      if (len == 128) {
        eod_ = true;
        return i + 1;
      }
      if (len < 128) {
        // A packet is used whole or not at all: the length byte plus len + 1 literals. Length 4
        // needs 6 bytes.
        if (n - i < static_cast<size_t>(len) + 2) break;
        buf_.append(reinterpret_cast<const char*>(p + i + 1), len + 1);
        i += len + 2;
      } else {
        if (n - i < 2) break;
        // Lengths 129 to 255 mean 128 down to 2 copies; 254 repeats the next byte 3 times.
        buf_.append(257 - len, static_cast<char>(p[i + 1]));
        i += 2;
      }
    }
    return i;
  }
};

class LZWDecode : public DecodeFilter {
 public:
  LZWDecode(std::shared_ptr<Stream> src, int early) : DecodeFilter(std::move(src)), early_(early) {
    Reset();
  }

 protected:
  size_t Decode(const uint8_t* p, size_t n) override {
    size_t i = 0;
    while (true) {
      // Codes are packed high bit first. Bytes are loaded just until one code is complete, so
      // fewer than 8 bits are left over after it and no whole byte past the end code is taken.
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
        entry = table_[prev_] + table_[prev_][0];
      } else {
        error_ = true;
        return i;
      }
      buf_ += entry;
      // The first code after a reset has no predecessor and adds nothing. Growth stops at 4096
      // entries, the most that 12 bits can address.
      if (prev_ >= 0 && next_ < 4096) {
        table_.push_back(table_[prev_] + entry[0]);
        ++next_;
      }
      prev_ = static_cast<int>(code);
      // With early_ 1 the width goes from 9 to 10 bits when next_ reaches 511, with 0 at 512.
      // Being off by one here would misread each later code.
      unsigned limit = (1u << width_) - static_cast<unsigned>(early_);
      if (next_ >= limit && width_ < 12) ++width_;
    }
  }

 private:
  // Leaves bits_ and nbits_ alone, since bits already loaded after a clear code belong to the next
  // code.
  void Reset() {
    table_.clear();
    for (int c = 0; c < 256; ++c) table_.emplace_back(1, static_cast<char>(c));
    // Two placeholders for codes 256 and 257 keep table index and code equal.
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

class SubFileDecode : public DecodeFilter {
 public:
  SubFileDecode(std::shared_ptr<Stream> src, const FilterParams& p)
      : DecodeFilter(std::move(src)), count_(p.eod_count), eod_string_(p.eod_string) {
    if (count_ == 0 && !eod_string_.empty()) count_ = 1;  // stop at the first occurrence
    if (eod_string_.empty() && p.eod_count == 0) unlimited_ = true;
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
      // With "END" as the string and "xE" at hand, 'x' is passed and 'E' waits in the source.
      if (i + k == n) return i;  // a possible occurrence runs past the data
      // Just one byte is passed after a mismatch, so an overlapping occurrence is still found:
      // "aab" in "aaab" matches at the second byte.
      buf_ += static_cast<char>(p[i]);
      ++i;
    }
    return i;
  }
  void Finish() override {}

 private:
  long count_;
  std::string eod_string_;
  bool unlimited_ = false;
};

// ---- encoders -------------------------------------------------------------------

class EncodeFilter : public Stream {
 public:
  explicit EncodeFilter(std::shared_ptr<Stream> t) : target_(std::move(t)) { writable = true; }
  int Write(const uint8_t* p, size_t n) override {
    if (closed) return kIOError;
    std::string out;
    Encode(p, n, &out);
    return Put(out);
  }
  // Flushes the target alone. A partial group or pending run stays in the encoder, because writing
  // it now would change the encoding.
  int FlushOut() override { return target_->FlushOut(); }
  std::shared_ptr<Stream> target() const override { return target_; }
  // The end of a procedure target's data comes with the filter's close: the
  // procedure is told, but a file target stays open.
  void Close() override {
    if (closed) return;
    std::string out;
    End(&out);
    // Set before the last write, so if that throws, a second Close does not write another end
    // mark.
    closed = true;
    Put(out);
    if (dynamic_cast<ProcTarget*>(target_.get())) target_->Close();
    else target_->FlushOut();
  }

 protected:
  virtual void Encode(const uint8_t* p, size_t n, std::string* out) = 0;
  virtual void End(std::string* out) = 0;
  int Put(const std::string& s) {
    return s.empty() ? kData : target_->Write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  std::shared_ptr<Stream> target_;
};

class HexEncode : public EncodeFilter {
 public:
  using EncodeFilter::EncodeFilter;

 protected:
  void Encode(const uint8_t* p, size_t n, std::string* out) override {
    for (size_t i = 0; i < n; ++i) {
      *out += "0123456789abcdef"[p[i] >> 4];
      *out += "0123456789abcdef"[p[i] & 15];
      // Breaks the line after 64 digits, or 32 input bytes; the column carries over between
      // writes.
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
  // Pads the last k_ bytes with zeros and writes k_ + 1 digits: 'M' becomes digits 24 and 63, the
  // pair A85Group turns back into 'M'. The end mark bypasses Put1 so that no newline can split it,
  // as A85Decode wants '>' right after '~'.
  void End(std::string* out) override {
    if (k_ > 0) {
      for (int j = k_; j < 4; ++j) group_[j] = 0;
      Emit(k_, out);
      k_ = 0;
    }
    *out += "~>";
  }

 private:
  void Emit(int k, std::string* out) {
    uint32_t v = static_cast<uint32_t>(group_[0]) << 24 | group_[1] << 16 | group_[2] << 8 | group_[3];
    // A short zero group is written out, since its digit count tells the length: one zero byte
    // gives "!!".
    if (k == 4 && v == 0) {
      Put1('z', out);
      return;
    }
    char c[5];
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
  void Flush(std::string* out, bool all) {
    size_t i = 0, n = pending_.size();
    // Unless this is the end, the pass stops once 128 bytes or fewer remain, so a run still
    // growing is not cut early.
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
      // A literal run ends at 128 bytes or where two equal bytes begin. "abccc" becomes 1, 'a',
      // 'b', then 254, 'c'.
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

// The result shares ownership of src. It is null for Flate and DCT when no imaging_filter is
// installed, so callers must check.
std::shared_ptr<Stream> MakeDecodeFilter(DecodeKind kind, std::shared_ptr<Stream> src,
                                         const FilterParams& params) {
  switch (kind) {
    case DecodeKind::kASCIIHex: return std::make_shared<HexDecode>(std::move(src));
    case DecodeKind::kASCII85: return std::make_shared<A85Decode>(std::move(src));
    case DecodeKind::kRunLength: return std::make_shared<RunLengthDecode>(std::move(src));
    case DecodeKind::kLZW: return std::make_shared<LZWDecode>(std::move(src), params.early_change);
    case DecodeKind::kFlate:
    case DecodeKind::kDCT:
      // The imaging core's decoders, which the painting bridge lends.
      return Gfx().imaging_filter ? Gfx().imaging_filter(kind, std::move(src)) : nullptr;
    case DecodeKind::kSubFile: return std::make_shared<SubFileDecode>(std::move(src), params);
  }
  return nullptr;
}

std::shared_ptr<Stream> MakeEncodeFilter(EncodeKind kind, std::shared_ptr<Stream> target) {
  switch (kind) {
    case EncodeKind::kASCIIHex: return std::make_shared<HexEncode>(std::move(target));
    case EncodeKind::kASCII85: return std::make_shared<A85Encode>(std::move(target));
    case EncodeKind::kRunLength: return std::make_shared<RunLengthEncode>(std::move(target));
  }
  return nullptr;
}

}  // namespace vgx
