// stream: the buffer handling shared by every stream, the context's input
// and the output sink.
#include "stream/stream.hh"

namespace vgx {

// A failure keeps the bytes gathered so far, so after kBlock the same n can be asked for again.
int Stream::FillTo(size_t n) {
  while (avail() < n) {
    size_t before = avail();
    int s = Underflow();
    if (s != kData) return s;
    if (avail() == before) return kIOError;  // a source that gives nothing
  }
  return kData;
}

void Stream::Skip(size_t n) {
  if (n > 0) scan_place.valid = false;
  pos_ += n < avail() ? n : avail();
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > 65536 && pos_ > buf_.size() / 2) {
    // Unread bytes are moved only once over half the buffer is read: 70000 read of 100000 moves
    // 30000 down, 70000 of 200000 moves none.
    Compact();
  }
}

void Stream::Compact() {
  buf_.erase(0, pos_);
  pos_ = 0;
}

std::shared_ptr<Stream> CallSource(const std::shared_ptr<Stream>& s) {
  std::shared_ptr<Stream> t = s;
  while (t->source()) t = t->source();
  return t;
}

void InputStream::Append(const char* p, size_t n) {
  if (pos_ > 4096 && pos_ > buf_.size() / 2) Compact();
  buf_.append(p, n);
}

int SinkStream::Write(const uint8_t* p, size_t n) {
  if (closed) return kIOError;
  out_.append(reinterpret_cast<const char*>(p), n);
  if (out_.size() >= 4096) FlushOut();
  return kData;
}

int SinkStream::FlushOut() {
  if (!out_.empty()) {
    // The swap empties out_ before the sink runs, so a write made from inside the sink starts a
    // new piece.
    std::string chunk;
    chunk.swap(out_);
    sink_(chunk.data(), chunk.size());
  }
  return kData;
}

}  // namespace vgx
