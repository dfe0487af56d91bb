// Byte sources (see source.hh).
#include "gfx/source.hh"

#include <algorithm>
#include <cstring>

namespace vgx::gfx {

long MemorySource::Read(uint8_t* buf, size_t n) {
  // Bytes still held go out first, whatever more_ says.
  if (pos_ >= bytes_.size()) return more_ ? kNeedInput : kEnd;
  const size_t k = std::min(n, bytes_.size() - pos_);
  std::memcpy(buf, bytes_.data() + pos_, k);
  pos_ += k;
  return static_cast<long>(k);
}

bool MemorySource::PutBack(const uint8_t* buf, size_t n) {
  // The length test must come first, since pos_ - n would wrap for an n beyond pos_.
  if (n > pos_ || std::memcmp(bytes_.data() + pos_ - n, buf, n) != 0) return false;
  pos_ -= n;
  return true;
}

}  // namespace vgx::gfx
