// object_streams: procedure data sources and the string and procedure
// targets.
#include "lang/object_streams.hh"

#include <algorithm>
#include <cstring>

namespace vgx {

int StringTarget::Write(const uint8_t* p, size_t n) {
  Body* b = vm_.Get(str_.v.c.ref);
  if (closed || !b || b->kind != Kind::String) return kIOError;
  auto& v = static_cast<StringBody*>(b)->v;
  if (str_.v.c.off > v.size() || str_.len > v.size() - str_.v.c.off) return kIOError;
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
    out_.erase(0, kChunk);
    run_(proc_, chunk);
  }
  return kData;
}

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
  run_(proc_, {});
}

void ProcStream::Feed(const uint8_t* p, size_t n) {
  if (n == 0) ended_ = true;
  else buf_.append(reinterpret_cast<const char*>(p), n);
}

// More data always means running the procedure again (Fill hands out what
// is already buffered without asking).
int ProcStream::Underflow() {
  if (closed || ended_) return kEOF;
  return kCall;
}

Obj HeldObject(const Stream& s) {
  const auto* h = dynamic_cast<const ObjectHolder*>(&s);
  return h ? h->Held() : MakeNull();
}

}  // namespace vgx
