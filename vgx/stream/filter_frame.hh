// filter_frame: the frames the filter files build on (private to stream/).
//
// DecodeFilter runs a decoder that works on whatever bytes its source has
// at once: Decode consumes what it can of them, appends its output to
// buf_ and says how many it used, setting eod_ at its end-of-data mark;
// Finish is called at the end of the source.  A decoder that needs more
// than the source holds (a run split across pieces) uses none, and the
// frame asks the source for more.  Decoders that must decode without new
// input (zlib, libjpeg) have their own Underflow over FilterBase.
//
// EncodeFilter runs an encoder over its writes, handing the output to the
// target; End gives the bytes that close the data.
#ifndef VGX_STREAM_FILTER_FRAME_HH
#define VGX_STREAM_FILTER_FRAME_HH

#include <string>

#include "stream/filter.hh"

namespace vgx::filter {

inline bool IsSpace(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A decode filter: a stream reading its source.
class FilterBase : public Stream {
 public:
  explicit FilterBase(StreamPtr src) : src_(std::move(src)) { readable = true; }
  StreamPtr source() const override { return src_; }

 protected:
  // Drops bytes read already, so that buf_ does not grow with the data.
  void Reclaim() {
    if (pos_ > 0 && pos_ == buf_.size()) {
      buf_.clear();
      pos_ = 0;
    }
  }
  StreamPtr src_;
};

class DecodeFilter : public FilterBase {
 public:
  using FilterBase::FilterBase;
  void Close() override {
    Stream::Close();
    eod_ = true;
  }

 protected:
  virtual size_t Decode(const uint8_t* p, size_t n) = 0;
  virtual void Finish() {}

  int Underflow() override {
    if (error_) return kIOError;
    if (eod_ || closed) return kEOF;
    Reclaim();
    const size_t before = avail();
    while (avail() == before && !eod_) {
      int st = src_->Fill();
      if (st == kEOF) {
        End();
        break;
      }
      if (st != kData) return st;
      size_t used = Decode(src_->data(), src_->avail());
      if (error_) return avail() > before ? kData : kIOError;  // what came before the fault first
      src_->Skip(used);
      if (used == 0 && avail() == before && !eod_) {
        // The decoder needs more than the source holds at once.
        int more = src_->FillTo(src_->avail() + 1);
        if (more == kEOF) End();
        else if (more != kData) return more;
      }
    }
    if (avail() > before) return kData;
    return error_ ? kIOError : kEOF;
  }

  bool eod_ = false, error_ = false;

 private:
  void End() {
    Finish();
    eod_ = true;
  }
};

class EncodeFilter : public Stream {
 public:
  explicit EncodeFilter(StreamPtr t) : target_(std::move(t)) { writable = true; }
  int Write(const uint8_t* p, size_t n) override {
    if (closed) return kIOError;
    std::string out;
    Encode(p, n, &out);
    return Put(out);
  }
  int FlushOut() override { return target_->FlushOut(); }
  StreamPtr target() const override { return target_; }
  // The end of a procedure target's data comes with the filter's close:
  // the procedure is told, but a file target stays open.
  void Close() override {
    if (closed) return;
    std::string out;
    End(&out);
    closed = true;
    Put(out);
    if (target_->closes_with_filter) target_->Close();
    else target_->FlushOut();
  }

 protected:
  virtual void Encode(const uint8_t* p, size_t n, std::string* out) = 0;
  virtual void End(std::string* out) = 0;
  int Put(const std::string& s) {
    return s.empty() ? kData : target_->Write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  StreamPtr target_;
};

}  // namespace vgx::filter

#endif  // VGX_STREAM_FILTER_FRAME_HH
