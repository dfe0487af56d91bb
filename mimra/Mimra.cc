// The library's process-wide record, the extended-length form of the
// request routine both extensions use, and the messages.
#include "Mimra.hh"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace mimra {

constinit MimraGlobals g_mimra;

bool mimra_queue_big_request(Display* dpy, const void* fixed, size_t fixed_bytes,
                             uint64_t total_units) {
  // The extended form: a 16-bit length of 0, then a 32-bit length that
  // counts its own word too.  Without BIG-REQUESTS bigreq_size is 0, and a
  // request whose length would wrap is refused rather than sent, since the
  // server would read the rest of the stream out of step.
  const auto* src = static_cast<const unsigned char*>(fixed);
  const uint64_t big = total_units + 1;
  if (big > dpy->bigreq_size || big > 0xFFFFFFFFu) return false;
  auto* req = static_cast<unsigned char*>(_XGetRequest(dpy, src[0], fixed_bytes + 4));
  if (!req) return false;
  req[1] = src[1];
  mimra_put16(req + 2, 0);
  mimra_put32(req + 4, static_cast<uint32_t>(big));
  std::memcpy(req + 8, src + 4, fixed_bytes - 4);
  return true;
}

void mimra_warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void mimra_assert_failed(const char* function, const char* condition) {
  std::fprintf(stderr, "XRecord: %s: assertion `%s' failed.\n", function, condition);
  std::abort();
}

}  // namespace mimra
