// Feeds arbitrary EnableContext replies to the reply cutter: the first 32
// bytes are the reply's header (category, datum flags, byte order ...), the
// rest its data.  Every element handed to the callback is read to its last
// byte, so an element that reached past the data would be caught by
// AddressSanitizer; elements are given back at once, and the cache is
// closed after each input, which the leak checker watches.
#include "fuzz_quiet.hh"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "XRecord.hh"

namespace {

void mimra_fuzz_touch(XPointer closure, XRecordInterceptData* d) {
  auto* sum = reinterpret_cast<unsigned*>(closure);
  for (unsigned long i = 0; d->data && i < 4 * d->dataLen; ++i) *sum += d->data[i];
  XRecordFreeData(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzSilenceDiagnostics();
  if (size < 32) return 0;
  const mimra::RecordReplyHeader header = mimra::xrecord_parse_header(bytes);
  const size_t nbytes = (size - 32) & ~static_cast<size_t>(3);
  mimra::RecordCache* cache = mimra::xrecord_cache_new();
  if (!cache) return 0;
  mimra::ReplyBuffer* buffer = nullptr;
  if (nbytes > 0) {
    buffer = mimra::xrecord_get_buffer(cache, nbytes);
    if (!buffer) {
      mimra::xrecord_cache_close(cache);
      return 0;
    }
    std::memcpy(buffer->buffer, bytes + 32, nbytes);
  }
  unsigned sum = 0;
  mimra::xrecord_cut_reply(cache, header, buffer, nbytes, mimra_fuzz_touch,
                           reinterpret_cast<XPointer>(&sum), 0);
  mimra::xrecord_cache_close(cache);
  return 0;
}
