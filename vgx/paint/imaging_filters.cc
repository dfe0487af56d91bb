// imaging_filters: the FlateDecode and DCTDecode filters — the imaging
// core's zlib and JPEG (libjpeg) decoders as streams the filter operator
// makes, each reading its own source stream as the decoder asks and giving
// back what the decoder read past the end of its data, so the program text
// after the data stays in the file.
#include "gfx/filters.hh"
#include "lang/filter.hh"

namespace vgx {

namespace {

// The source stream as a byte source.  A read leaves its bytes in the
// stream until the next read, so that what the decoder gives back was
// never taken.
class StreamBytes final : public gfx::ByteSource {
 public:
  explicit StreamBytes(std::shared_ptr<Stream> s) : s_(std::move(s)) {}
  long Read(uint8_t* buf, size_t n) override {
    Commit();
    int st = s_->Fill();
    if (st == Stream::kData) {
      size_t k = std::min(n, s_->avail());
      std::copy(s_->data(), s_->data() + k, buf);
      lent_ = k;
      return static_cast<long>(k);
    }
    last_ = st;
    if (st == Stream::kEOF) return kEnd;
    if (st == Stream::kBlock || st == Stream::kCall) return kNeedInput;
    return kError;
  }
  bool PutBack(const uint8_t*, size_t n) override {
    if (n > lent_) return false;
    lent_ -= n;
    return true;
  }
  // Takes the bytes the decoder kept.
  void Commit() {
    s_->Skip(lent_);
    lent_ = 0;
  }
  int last() const { return last_; }

 private:
  std::shared_ptr<Stream> s_;
  size_t lent_ = 0;
  int last_ = Stream::kData;
};

// A decoder of the imaging core over a source stream.
class DecoderStream final : public Stream {
 public:
  using Make = std::unique_ptr<gfx::ByteSource> (*)(gfx::ByteSource&);
  DecoderStream(std::shared_ptr<Stream> src, Make make) : src_(src), bytes_(std::move(src)) {
    readable = true;
    dec_ = make(bytes_);
  }
  bool ok() const { return dec_ != nullptr; }
  std::shared_ptr<Stream> source() const override { return src_; }

 protected:
  int Underflow() override {
    if (closed || done_) return kEOF;
    uint8_t buf[16384];
    long n = dec_->Read(buf, sizeof buf);
    if (n > 0) {
      buf_.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
      return kData;
    }
    if (n == gfx::ByteSource::kNeedInput) return bytes_.last() == kCall ? kCall : kBlock;
    bytes_.Commit();
    done_ = true;
    return n == gfx::ByteSource::kEnd ? kEOF : kIOError;
  }

 private:
  std::shared_ptr<Stream> src_;
  StreamBytes bytes_;
  std::unique_ptr<gfx::ByteSource> dec_;
  bool done_ = false;
};

}  // namespace

std::shared_ptr<Stream> MakeImagingDecodeFilter(DecodeKind kind, std::shared_ptr<Stream> src) {
  auto s = std::make_shared<DecoderStream>(
      std::move(src), kind == DecodeKind::kDCT ? gfx::MakeDCTDecode : gfx::MakeFlateDecode);
  return s->ok() ? s : nullptr;
}

}  // namespace vgx
