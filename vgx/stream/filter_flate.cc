// filter_flate: FlateDecode through zlib, with the predictor of its
// DecodeParms.
//
// zlib reads straight from the source's buffer, and only the bytes it used
// are taken, so the bytes after the end of the compressed data stay in the
// source.  It may hold output back when its output space fills; that is
// drained before the source is asked for more.
#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

#include "stream/filter_frame.hh"

namespace vgx {
namespace filter {
namespace {

constexpr size_t kFlateChunk = 16384;

class FlateDecode final : public FilterBase {
 public:
  using FilterBase::FilterBase;
  ~FlateDecode() override {
    if (ready_) inflateEnd(&z_);
  }
  bool Init() {
    std::memset(&z_, 0, sizeof z_);
    ready_ = inflateInit(&z_) == Z_OK;
    return ready_;
  }
  void Close() override {
    Stream::Close();
    done_ = true;
  }

 protected:
  int Underflow() override {
    if (failed_) return kIOError;
    if (done_ || closed) return kEOF;
    Reclaim();
    const size_t at = buf_.size();
    buf_.resize(at + kFlateChunk);
    z_.next_out = reinterpret_cast<Bytef*>(&buf_[at]);
    z_.avail_out = kFlateChunk;
    int why = kEOF;
    while (z_.avail_out == kFlateChunk) {
      size_t have = src_->avail();
      if (have == 0 && !pending_) {
        why = src_->Fill();
        if (why != kData) {
          if (why == kEOF) done_ = true;  // data cut short end where they stop
          break;
        }
        have = src_->avail();
      }
      have = std::min<size_t>(have, 1u << 30);
      z_.next_in = const_cast<Bytef*>(src_->data());
      z_.avail_in = static_cast<uInt>(have);
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const size_t used = have - z_.avail_in;
      src_->Skip(used);
      z_.next_in = nullptr;
      z_.avail_in = 0;
      pending_ = z_.avail_out == 0;
      if (rc == Z_STREAM_END) {
        done_ = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        failed_ = true;
        break;
      }
      if (used == 0 && z_.avail_out == kFlateChunk) {
        // No progress: nothing was held back after all, or (with input
        // there) zlib cannot go on.
        if (have > 0) {
          failed_ = true;
          break;
        }
        pending_ = false;
      }
    }
    const size_t made = kFlateChunk - z_.avail_out;
    buf_.resize(at + made);
    if (made > 0) return kData;
    if (failed_) return kIOError;
    return done_ ? kEOF : why;
  }

 private:
  z_stream z_;
  bool ready_ = false, pending_ = false, done_ = false, failed_ = false;
};

}  // namespace
}  // namespace filter

StreamPtr MakeFlateDecode(StreamPtr src, const PredictorParams& p) {
  if (!PredictorParamsValid(p)) return nullptr;
  std::shared_ptr<filter::FlateDecode> f;
  try {
    f = std::make_shared<filter::FlateDecode>(std::move(src));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!f->Init()) return nullptr;
  return MakePredictorDecode(std::move(f), p);
}

}  // namespace vgx
