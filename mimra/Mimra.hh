// What the XTEST and RECORD modules share: the one record of process-wide
// state, the display lock guard, native-order access to wire bytes and the
// routine that starts a request in Xlib's output buffer.
//
// Requests are written the way Xlib's own request functions write them:
// room is taken in the output buffer with _XGetRequest, the fixed part is
// copied in (fake input fills it in place) and any list data follow
// through Xlib's data copy, all under the display lock.  Wire records are plain structs whose layout is
// pinned by static_asserts beside them, so a reader can set each struct
// against the protocol's byte table.
#ifndef MIMRA_MIMRA_HH
#define MIMRA_MIMRA_HH

#include <mimra/mimra.h>

#include <X11/Xlibint.h>
// The extension utility header declares its functions without C linkage
// guards.
extern "C" {
#include <X11/extensions/extutil.h>
}

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mimra {

// Everything the library keeps per process: the extension utility
// library's records of the displays each extension has met.  Made on first
// use and kept for the life of the process.
struct MimraGlobals {
  XExtensionInfo* xtestInfo = nullptr;
  XExtensionInfo* recordInfo = nullptr;
};
extern MimraGlobals g_mimra;

// The display's record when it is the one the extension used last, else
// null.  Checked inline before the utility library's own search, because
// programs that send fake input call for the same display many times.
inline XExtDisplayInfo* mimra_recent_display(const XExtensionInfo* ext, Display* dpy) {
  XExtDisplayInfo* cur = ext ? ext->cur : nullptr;
  return cur && cur->display == dpy ? cur : nullptr;
}

// Holds Xlib's display lock for a scope.  Every request routine takes it,
// as Xlib's own do: Xlib drops and retakes it while it waits for a reply,
// which is only sound when the caller holds it.
class MimraDisplayLock {
 public:
  explicit MimraDisplayLock(Display* dpy) : dpy_(dpy) { LockDisplay(dpy_); }
  ~MimraDisplayLock() { UnlockDisplay(dpy_); }
  MimraDisplayLock(const MimraDisplayLock&) = delete;
  MimraDisplayLock& operator=(const MimraDisplayLock&) = delete;
  // Lets go for a while (around application callbacks) and takes it back.
  void release() { UnlockDisplay(dpy_); }
  void retake() { LockDisplay(dpy_); }

 private:
  Display* dpy_;
};

// Runs the display's synchronisation function (XSynchronize, after-
// functions) once a request is queued; called with the lock released.
inline void mimra_sync(Display* dpy) {
  if (dpy->synchandler) (*dpy->synchandler)(dpy);
}

// Native-order (the display's order) reads and writes of wire bytes.
inline uint16_t mimra_get16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t mimra_get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void mimra_put16(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void mimra_put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Queues the fixed part of a request (fixed_bytes, a multiple of 4, header
// included; bytes 0 and 1 already hold the major and minor opcodes) to be
// followed by extra_units 4-byte units of list data that the caller adds
// with Data/Data32.  The length field is set here; when the total does not
// fit its 16 bits the extended-length form of BIG-REQUESTS is used.  False,
// with nothing queued, when the request cannot be sent at all (too long for
// the server).  Call with the display lock held.
bool mimra_queue_big_request(Display* dpy, const void* fixed, size_t fixed_bytes,
                             uint64_t total_units);
inline bool mimra_queue_request(Display* dpy, const void* fixed, size_t fixed_bytes,
                                uint64_t extra_units) {
  const auto* src = static_cast<const unsigned char*>(fixed);
  const uint64_t total = fixed_bytes / 4 + extra_units;
  if (total > 0xFFFF) return mimra_queue_big_request(dpy, fixed, fixed_bytes, total);
  auto* req = static_cast<unsigned char*>(_XGetRequest(dpy, src[0], fixed_bytes));
  if (!req) return false;
  req[1] = src[1];
  mimra_put16(req + 2, static_cast<uint16_t>(total));
  std::memcpy(req + 4, src + 4, fixed_bytes - 4);
  return true;
}

// The library's few messages (RECORD protocol warnings) go to standard
// error through here.
void mimra_warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stops the process when a record handed back to the library contradicts
// the library's bookkeeping; on in every build, since going on would
// release memory still in use.
[[noreturn]] void mimra_assert_failed(const char* function, const char* condition);
#define MIMRA_VERIFY(function, condition) \
  ((condition) ? (void)0 : ::mimra::mimra_assert_failed(function, #condition))

}  // namespace mimra

#endif  // MIMRA_MIMRA_HH
