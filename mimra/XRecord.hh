// The RECORD client's private face: the per-display cache of reply buffers
// and intercept records, the cutting of EnableContext replies into
// elements, and the asynchronous handler's decision, all reachable by the
// tests without a server.
#ifndef MIMRA_XRECORD_HH
#define MIMRA_XRECORD_HH

#include "Mimra.hh"

namespace mimra {

// Holds the data of one EnableContext reply; stays while any delivered
// element points into it.
struct ReplyBuffer {
  ReplyBuffer* next;
  unsigned char* buffer;
  size_t capacity;  // bytes
  int refCount;     // delivered elements pointing into buffer
};

struct RecordCache;

// What the callback receives, with the library's bookkeeping after it; the
// public record comes first so the two pointers convert into each other.
struct RecordIntercept {
  XRecordInterceptData data;
  RecordIntercept* next;  // in freeInterceptData
  RecordCache* cache;     // owner
  bool delivered;         // handed to a callback and not yet given back
};

struct RecordAsyncState;

// Per display, made with the display's RECORD record.  It outlives the
// display while delivered elements are still held; the last XRecordFreeData
// then releases it.
struct RecordCache {
  RecordIntercept* freeInterceptData;  // given back, kept for reuse
  ReplyBuffer* replyBuffers;
  int interceptDataCount;  // records obtained from the allocator, not yet released
  bool displayClosed;
  RecordAsyncState* asyncEnables;  // asynchronous enables still listening
};

// One asynchronous enable: the handler Xlib calls for each reply or error
// and what it needs to deliver the elements.
struct RecordAsyncState {
  uint64_t enableSeq;  // sequence number of the EnableContext request
  _XAsyncHandler handler;
  XExtDisplayInfo* info;
  RecordCache* cache;
  XRecordInterceptProc callback;
  XPointer closure;
  RecordAsyncState* next;  // in cache->asyncEnables
};

// The header of an EnableContext reply (32 bytes, the display's byte order).
struct RecordReplyHeader {
  int category;
  unsigned elementFlags;
  bool clientSwapped;
  XID idBase;
  Time serverTime;
  unsigned long recordedSeq;
  uint32_t length;  // data after the header, in 4-byte units
};
RecordReplyHeader xrecord_parse_header(const unsigned char* reply);

// A zero-filled cache; null when memory runs out.
RecordCache* xrecord_cache_new();
// What closing the display does to its cache: reusable records and idle
// buffers are released, and the cache too when nothing is still held;
// otherwise it is marked closed for XRecordFreeData to finish.
void xrecord_cache_close(RecordCache* cache);

// A buffer of at least n bytes (n > 0): an idle one that is large enough,
// else the last idle one met, grown, else a new one at the head of the
// list; null when memory runs out.
ReplyBuffer* xrecord_get_buffer(RecordCache* cache, size_t n);

enum class RecordCutResult { More, EndOfData, Failure };

// Cuts one reply's data (nbytes in buffer, or none) into elements and calls
// callback(closure, element) for each, at least once.  An element that
// would end past the data is reported on standard error (with last_seq, the
// display's last sequence number read) and delivered without data, and the
// rest of the reply is dropped: no byte outside the data ever reaches the
// callback.  With a null callback the elements go straight back.
RecordCutResult xrecord_cut_reply(RecordCache* cache, const RecordReplyHeader& header,
                                  ReplyBuffer* buffer, size_t nbytes,
                                  XRecordInterceptProc callback, XPointer closure,
                                  unsigned long last_seq);

// What the asynchronous handler makes of one message (reply or error of
// len bytes) read while last_read was the display's last sequence number:
// not for it, handled, handled and finished (end of data), or not handled
// and finished (error, failure, or a recording that ended unseen).
enum class RecordAsyncAction { NotOurs, Handled, Finished, Abandoned };
RecordAsyncAction xrecord_async_step(RecordAsyncState* state, uint64_t last_read,
                                     const unsigned char* message, size_t len);

}  // namespace mimra

#endif  // MIMRA_XRECORD_HH
