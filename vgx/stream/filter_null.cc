// filter_null: NullEncode, which passes its bytes to its target unchanged
// (a file that closes without closing its target).
#include "stream/filter_frame.hh"

namespace vgx {
namespace filter {
namespace {

class NullEncode : public EncodeFilter {
 public:
  using EncodeFilter::EncodeFilter;
  int Write(const uint8_t* p, size_t n) override {
    if (closed) return kIOError;
    return n == 0 ? kData : target_->Write(p, n);
  }

 protected:
  void Encode(const uint8_t*, size_t, std::string*) override {}
  void End(std::string*) override {}
};

}  // namespace
}  // namespace filter

StreamPtr MakeNullEncode(StreamPtr target) { return std::make_shared<filter::NullEncode>(std::move(target)); }

}  // namespace vgx
