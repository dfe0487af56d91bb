// The RECORD client: recording contexts, their settings read back, and
// enabling them, after which the server sends the recorded traffic as a
// stream of replies to the one EnableContext request.
//
// Each reply's data are read into a reply buffer and cut into elements
// (a request, a reply, an event or error, a connection setup answer), and
// each element is handed to the application's callback in an intercept
// record that points into the buffer.  Records and buffers are kept per
// display and reused: a buffer is idle once every element in it has been
// given back with XRecordFreeData, and given-back records wait on a free
// list.  Because applications may hold elements past XCloseDisplay, the
// per-display cache can outlive its display; the last XRecordFreeData then
// releases it.
//
// Delivery is either inside XRecordEnableContext, which blocks until the
// context is disabled from another connection, or through an asynchronous
// reply handler that Xlib runs whenever it reads from the display.
#include "XRecord.hh"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace mimra {
namespace {

constexpr char kRecordName[] = "RECORD";
constexpr char kBadContextText[] = "XRecordBadContext (Not a defined RECORD context)";

// The protocol version this library speaks.
constexpr uint16_t kRecordMajorVersion = 1;
constexpr uint16_t kRecordMinorVersion = 13;

// Minor opcodes.
constexpr uint8_t kRecordQueryVersion = 0;
constexpr uint8_t kRecordCreateContext = 1;
constexpr uint8_t kRecordRegisterClients = 2;
constexpr uint8_t kRecordUnregisterClients = 3;
constexpr uint8_t kRecordGetContext = 4;
constexpr uint8_t kRecordEnableContext = 5;
constexpr uint8_t kRecordDisableContext = 6;
constexpr uint8_t kRecordFreeContext = 7;

constexpr size_t kRangeWireBytes = 24;
constexpr size_t kClientHeaderWireBytes = 8;  // client spec, number of ranges

struct XRecordQueryVersionReq {
  uint8_t reqType;
  uint8_t recordReqType;
  uint16_t length;
  uint16_t majorVersion;
  uint16_t minorVersion;
};
static_assert(sizeof(XRecordQueryVersionReq) == 8);

// CreateContext and RegisterClients.
struct XRecordClientsReq {
  uint8_t reqType;
  uint8_t recordReqType;
  uint16_t length;
  uint32_t context;
  uint8_t elementHeader;
  uint8_t pad[3];
  uint32_t nClients;
  uint32_t nRanges;
};
static_assert(sizeof(XRecordClientsReq) == 20);

struct XRecordUnregisterClientsReq {
  uint8_t reqType;
  uint8_t recordReqType;
  uint16_t length;
  uint32_t context;
  uint32_t nClients;
};
static_assert(sizeof(XRecordUnregisterClientsReq) == 12);

// GetContext, EnableContext, DisableContext, FreeContext.
struct XRecordContextReq {
  uint8_t reqType;
  uint8_t recordReqType;
  uint16_t length;
  uint32_t context;
};
static_assert(sizeof(XRecordContextReq) == 8);

using RecordReply = unsigned char[32];

// ---- Per-display record ----------------------------------------------------

void xrecord_async_release(Display* dpy, RecordAsyncState* state);

int xrecord_close_display(Display* dpy, XExtCodes*) {
  XExtensionInfo* ext = g_mimra.recordInfo;
  XExtDisplayInfo* info = XextFindDisplay(ext, dpy);
  if (info && info->data) {
    auto* cache = reinterpret_cast<RecordCache*>(info->data);
    while (cache->asyncEnables) xrecord_async_release(dpy, cache->asyncEnables);
    xrecord_cache_close(cache);
    info->data = nullptr;
  }
  return XextRemoveDisplay(ext, dpy);
}

char* xrecord_error_string(Display* dpy, int code, XExtCodes* codes, char* buffer, int nbytes) {
  code -= codes->first_error;
  if (code != XRecordBadContext) return nullptr;
  char key[64];
  std::snprintf(key, sizeof key, "%s.%d", kRecordName, code);
  XGetErrorDatabaseText(dpy, "XProtoError", key, kBadContextText, buffer, nbytes);
  return buffer;
}

XExtensionHooks xrecord_hooks = {
    nullptr,                // create_gc
    nullptr,                // copy_gc
    nullptr,                // flush_gc
    nullptr,                // free_gc
    nullptr,                // create_font
    nullptr,                // free_font
    xrecord_close_display,  // close_display
    nullptr,                // wire_to_event
    nullptr,                // event_to_wire
    nullptr,                // error
    xrecord_error_string,   // error_string
};

XExtDisplayInfo* xrecord_find_display(Display* dpy) {
  MimraGlobals& g = g_mimra;
  if (!g.recordInfo && !(g.recordInfo = XextCreateExtension())) return nullptr;
  XExtDisplayInfo* info = XextFindDisplay(g.recordInfo, dpy);
  if (info) return info;
  RecordCache* cache = xrecord_cache_new();
  if (!cache) return nullptr;
  info = XextAddDisplay(g.recordInfo, dpy, kRecordName, &xrecord_hooks, 0,
                        reinterpret_cast<XPointer>(cache));
  if (!info) std::free(cache);
  return info;
}

// The display's record when the server has RECORD; otherwise null, after
// Xlib's "extension missing" message.
XExtDisplayInfo* xrecord_checked_display(Display* dpy) {
  XExtDisplayInfo* info = xrecord_find_display(dpy);
  if (!XextHasExtension(info) || !info->data) {
    XMissingExtension(dpy, kRecordName);
    return nullptr;
  }
  return info;
}

RecordCache* xrecord_cache_of(XExtDisplayInfo* info) {
  return reinterpret_cast<RecordCache*>(info->data);
}

uint8_t xrecord_major(XExtDisplayInfo* info) {
  return static_cast<uint8_t>(info->codes->major_opcode);
}

// ---- Ranges on the wire ----------------------------------------------------

void xrecord_range_to_wire(const XRecordRange& r, unsigned char* w) {
  w[0] = r.core_requests.first;
  w[1] = r.core_requests.last;
  w[2] = r.core_replies.first;
  w[3] = r.core_replies.last;
  w[4] = r.ext_requests.ext_major.first;
  w[5] = r.ext_requests.ext_major.last;
  mimra_put16(w + 6, r.ext_requests.ext_minor.first);
  mimra_put16(w + 8, r.ext_requests.ext_minor.last);
  w[10] = r.ext_replies.ext_major.first;
  w[11] = r.ext_replies.ext_major.last;
  mimra_put16(w + 12, r.ext_replies.ext_minor.first);
  mimra_put16(w + 14, r.ext_replies.ext_minor.last);
  w[16] = r.delivered_events.first;
  w[17] = r.delivered_events.last;
  w[18] = r.device_events.first;
  w[19] = r.device_events.last;
  w[20] = r.errors.first;
  w[21] = r.errors.last;
  w[22] = r.client_started ? 1 : 0;
  w[23] = r.client_died ? 1 : 0;
}

void xrecord_range_from_wire(const unsigned char* w, XRecordRange& r) {
  r.core_requests = {w[0], w[1]};
  r.core_replies = {w[2], w[3]};
  r.ext_requests.ext_major = {w[4], w[5]};
  r.ext_requests.ext_minor = {mimra_get16(w + 6), mimra_get16(w + 8)};
  r.ext_replies.ext_major = {w[10], w[11]};
  r.ext_replies.ext_minor = {mimra_get16(w + 12), mimra_get16(w + 14)};
  r.delivered_events = {w[16], w[17]};
  r.device_events = {w[18], w[19]};
  r.errors = {w[20], w[21]};
  r.client_started = w[22] ? True : False;
  r.client_died = w[23] ? True : False;
}

// CreateContext and RegisterClients: the fixed part, the client list and
// the ranges.  Counts that are negative or lists that are missing are
// refused, since the request's length is computed from them.
bool xrecord_send_clients(Display* dpy, XExtDisplayInfo* info, uint8_t minor,
                          XRecordContext context, int datum_flags,
                          const XRecordClientSpec* clients, int nclients,
                          XRecordRange* const* ranges, int nranges) {
  if (nclients < 0 || nranges < 0 || (nclients > 0 && !clients) || (nranges > 0 && !ranges))
    return false;
  for (int i = 0; i < nranges; ++i)
    if (!ranges[i]) return false;
  XRecordClientsReq req = {};
  req.reqType = xrecord_major(info);
  req.recordReqType = minor;
  req.context = static_cast<uint32_t>(context);
  req.elementHeader = static_cast<uint8_t>(datum_flags);
  req.nClients = static_cast<uint32_t>(nclients);
  req.nRanges = static_cast<uint32_t>(nranges);
  const uint64_t extra = static_cast<uint64_t>(nclients) + 6ull * static_cast<uint64_t>(nranges);
  if (!mimra_queue_request(dpy, &req, sizeof req, extra)) return false;
  if (nclients > 0) Data32(dpy, clients, static_cast<long>(nclients) * 4);
  for (int i = 0; i < nranges; ++i) {
    unsigned char wire[kRangeWireBytes];
    xrecord_range_to_wire(*ranges[i], wire);
    Data(dpy, reinterpret_cast<const char*>(wire), static_cast<long>(sizeof wire));
  }
  return true;
}

// GetContext, EnableContext, DisableContext and FreeContext carry only the
// context.
bool xrecord_send_context(Display* dpy, XExtDisplayInfo* info, uint8_t minor,
                          XRecordContext context) {
  XRecordContextReq req = {};
  req.reqType = xrecord_major(info);
  req.recordReqType = minor;
  req.context = static_cast<uint32_t>(context);
  return mimra_queue_request(dpy, &req, sizeof req, 0);
}

// ---- Reading a context back ------------------------------------------------

// Reads `bytes` of the reply's remaining data, never past its end.
bool xrecord_read(Display* dpy, uint64_t& remaining, void* into, size_t bytes) {
  if (bytes > remaining) return false;
  _XRead(dpy, static_cast<char*>(into), static_cast<long>(bytes));
  remaining -= bytes;
  return true;
}

// Fills state from the GetContext reply's data.  The client-info records
// come in one block, each client's ranges in another; the counts come from
// the server and are believed only as far as the reply's data can hold them.
bool xrecord_read_state(Display* dpy, uint64_t& remaining, uint32_t nclients,
                        XRecordState* state) {
  if (nclients == 0) return true;
  if (nclients > remaining / kClientHeaderWireBytes) return false;
  auto* block = static_cast<XRecordClientInfo*>(std::calloc(nclients, sizeof(XRecordClientInfo)));
  auto* infos = static_cast<XRecordClientInfo**>(std::calloc(nclients, sizeof(XRecordClientInfo*)));
  if (!block || !infos) {
    std::free(block);
    std::free(infos);
    return false;
  }
  for (uint32_t i = 0; i < nclients; ++i) infos[i] = &block[i];
  state->client_info = infos;
  state->nclients = nclients;
  for (uint32_t i = 0; i < nclients; ++i) {
    unsigned char head[kClientHeaderWireBytes];
    if (!xrecord_read(dpy, remaining, head, sizeof head)) return false;
    XRecordClientInfo& ci = block[i];
    ci.client = mimra_get32(head);
    const uint32_t nranges = mimra_get32(head + 4);
    if (nranges == 0) continue;
    if (nranges > remaining / kRangeWireBytes) return false;
    auto* ranges = static_cast<XRecordRange*>(std::calloc(nranges, sizeof(XRecordRange)));
    auto* pointers = static_cast<XRecordRange**>(std::calloc(nranges, sizeof(XRecordRange*)));
    if (!ranges || !pointers) {
      std::free(ranges);
      std::free(pointers);
      return false;
    }
    for (uint32_t k = 0; k < nranges; ++k) pointers[k] = &ranges[k];
    ci.ranges = pointers;
    ci.nranges = nranges;
    for (uint32_t k = 0; k < nranges; ++k) {
      unsigned char wire[kRangeWireBytes];
      if (!xrecord_read(dpy, remaining, wire, sizeof wire)) return false;
      xrecord_range_from_wire(wire, ranges[k]);
    }
  }
  return true;
}

// GetContext with the display lock held: the state read from the reply,
// or 0 with the rest of the reply's data discarded.
Status xrecord_get_context(Display* dpy, XExtDisplayInfo* info, XRecordContext context,
                           XRecordState** state_return) {
  RecordReply rep;
  if (!xrecord_send_context(dpy, info, kRecordGetContext, context)) return 0;
  if (!_XReply(dpy, reinterpret_cast<xReply*>(rep), 0, False)) return 0;
  uint64_t remaining = 4ull * mimra_get32(rep + 4);
  auto* state = static_cast<XRecordState*>(std::calloc(1, sizeof(XRecordState)));
  const bool ok = state && xrecord_read_state(dpy, remaining, mimra_get32(rep + 12), state);
  if (remaining > 0) _XEatData(dpy, static_cast<unsigned long>(remaining));
  if (!ok) {
    XRecordFreeState(state);
    return 0;
  }
  state->enabled = rep[1] ? True : False;
  state->datum_flags = rep[8];
  *state_return = state;
  return 1;
}

// ---- Intercept records and cutting -----------------------------------------

RecordIntercept* xrecord_take_intercept(RecordCache* cache) {
  RecordIntercept* r = cache->freeInterceptData;
  if (r) {
    cache->freeInterceptData = r->next;
  } else {
    r = static_cast<RecordIntercept*>(std::calloc(1, sizeof(RecordIntercept)));
    if (!r) return nullptr;
    r->cache = cache;
    ++cache->interceptDataCount;
  }
  r->next = nullptr;
  return r;
}

void xrecord_release_buffer(RecordCache* cache, ReplyBuffer** link) {
  ReplyBuffer* b = *link;
  *link = b->next;
  std::free(b->buffer);
  std::free(b);
  (void)cache;
}

// The link that holds the buffer whose storage contains p, or null.
ReplyBuffer** xrecord_find_buffer(RecordCache* cache, const unsigned char* p) {
  for (ReplyBuffer** link = &cache->replyBuffers; *link; link = &(*link)->next) {
    const ReplyBuffer* b = *link;
    if (p >= b->buffer && p < b->buffer + b->capacity) return link;
  }
  return nullptr;
}

uint32_t xrecord_swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t xrecord_swap16(uint16_t v) { return __builtin_bswap16(v); }

// Reads the recorded data of one reply, in the recorded client's byte order.
struct RecordDataReader {
  const unsigned char* data;
  size_t size;
  bool swapped;
  bool has(uint64_t end) const { return end <= size; }
  uint32_t word32(size_t at) const {
    uint32_t v = mimra_get32(data + at);
    return swapped ? xrecord_swap32(v) : v;
  }
  uint16_t word16(size_t at) const {
    uint16_t v = mimra_get16(data + at);
    return swapped ? xrecord_swap16(v) : v;
  }
};

// Where the next element starts, how long it is, and whether it and what
// precedes it lie within the data (else claimedEnd is where it would end).
struct RecordElement {
  size_t start = 0;
  uint64_t length = 0;
  bool fits = true;
  uint64_t claimedEnd = 0;
};

// Reads the time and sequence number that precede the element at pos into
// d, and measures the element, as the category and the datum flags say.
RecordElement xrecord_scan_element(const RecordDataReader& in, const RecordReplyHeader& h,
                                   size_t pos, XRecordInterceptData& d) {
  RecordElement e;
  auto prefix = [&](unsigned long& field) {
    if (!in.has(pos + 4ull)) return false;
    field = in.word32(pos);
    pos += 4;
    return true;
  };
  auto short_of = [&](uint64_t end) {
    e.fits = false;
    e.claimedEnd = end;
    return e;
  };
  switch (h.category) {
    case XRecordFromServer:
      if ((h.elementFlags & XRecordFromServerTime) && !prefix(d.serverTime))
        return short_of(pos + 4ull);
      // A reply (first byte 1) carries its length; events and errors are 32 bytes.
      if (!in.has(pos + 1ull)) return short_of(pos + 32ull);
      if (in.data[pos] == X_Reply) {
        if (!in.has(pos + 8ull)) return short_of(pos + 32ull);
        e.length = 32 + 4ull * in.word32(pos + 4);
      } else {
        e.length = 32;
      }
      break;
    case XRecordFromClient:
      if ((h.elementFlags & XRecordFromClientTime) && !prefix(d.serverTime))
        return short_of(pos + 4ull);
      if ((h.elementFlags & XRecordFromClientSequence) && !prefix(d.clientSeq))
        return short_of(pos + 4ull);
      // A request: its 16-bit length, or the extended 32-bit one when that is 0.
      if (!in.has(pos + 4ull)) return short_of(pos + 4ull);
      e.length = 4ull * in.word16(pos + 2);
      if (e.length == 0) {
        if (!in.has(pos + 8ull)) return short_of(pos + 8ull);
        e.length = 4ull * in.word32(pos + 4);
      }
      break;
    case XRecordClientStarted:
      // The connection setup answer: 8 bytes and its additional length.
      if (!in.has(pos + 8ull)) return short_of(pos + 8ull);
      e.length = 8 + 4ull * in.word16(pos + 6);
      break;
    case XRecordClientDied:
      if ((h.elementFlags & XRecordFromClientSequence) && !prefix(d.clientSeq))
        return short_of(pos + 4ull);
      break;
    default:  // start and end of data carry no element
      break;
  }
  e.start = pos;
  if (!in.has(pos + e.length)) return short_of(pos + e.length);
  return e;
}

void xrecord_deliver(RecordIntercept* r, XRecordInterceptProc callback, XPointer closure) {
  r->delivered = true;
  if (callback)
    callback(closure, &r->data);
  else
    XRecordFreeData(&r->data);
}

// ---- Asynchronous delivery -------------------------------------------------

Bool xrecord_async_handler(Display* dpy, xReply*, char* buf, int len, XPointer data) {
  auto* state = reinterpret_cast<RecordAsyncState*>(data);
  const RecordAsyncAction action =
      xrecord_async_step(state, X_DPY_GET_LAST_REQUEST_READ(dpy),
                         reinterpret_cast<const unsigned char*>(buf),
                         len > 0 ? static_cast<size_t>(len) : 0);
  if (action == RecordAsyncAction::Finished || action == RecordAsyncAction::Abandoned)
    xrecord_async_release(dpy, state);
  return action == RecordAsyncAction::Handled || action == RecordAsyncAction::Finished;
}

// Takes the handler off the display's list and releases its state.
void xrecord_async_release(Display* dpy, RecordAsyncState* state) {
  DeqAsyncHandler(dpy, &state->handler);
  for (RecordAsyncState** link = &state->cache->asyncEnables; *link; link = &(*link)->next) {
    if (*link == state) {
      *link = state->next;
      break;
    }
  }
  std::free(state);
}

// The blocking enable, with the display lock held: delivers every reply's
// elements (callbacks outside the lock) until the end of data.
Status xrecord_enable_blocking(Display* dpy, MimraDisplayLock& lock, RecordCache* cache,
                               XRecordInterceptProc callback, XPointer closure) {
  for (;;) {
    RecordReply rep;
    if (!_XReply(dpy, reinterpret_cast<xReply*>(rep), 0, False)) return 0;
    const RecordReplyHeader h = xrecord_parse_header(rep);
    const size_t nbytes = 4ull * h.length;
    ReplyBuffer* buffer = nullptr;
    if (nbytes > 0) {
      buffer = xrecord_get_buffer(cache, nbytes);
      if (!buffer) {
        _XEatDataWords(dpy, h.length);
        return 0;
      }
      _XRead(dpy, reinterpret_cast<char*>(buffer->buffer), static_cast<long>(nbytes));
    }
    const unsigned long last_seq = static_cast<unsigned long>(X_DPY_GET_LAST_REQUEST_READ(dpy));
    lock.release();
    const RecordCutResult result =
        xrecord_cut_reply(cache, h, buffer, nbytes, callback, closure, last_seq);
    lock.retake();
    if (result == RecordCutResult::EndOfData) return 1;
    if (result == RecordCutResult::Failure) return 0;
  }
}

// The asynchronous enable, with the display lock held: the first reply
// (start of data) is taken here, the rest by the handler it installs.
Status xrecord_enable_async(Display* dpy, MimraDisplayLock& lock, XExtDisplayInfo* info,
                            RecordAsyncState* state) {
  RecordReply rep;
  if (!_XReply(dpy, reinterpret_cast<xReply*>(rep), 0, False)) return 0;
  const unsigned long last_seq = static_cast<unsigned long>(X_DPY_GET_LAST_REQUEST_READ(dpy));
  RecordReplyHeader h = xrecord_parse_header(rep);
  if (h.length > 0) {
    mimra_warn("XRecord: malformed StartOfData for sequence %lu\n", last_seq);
    _XEatDataWords(dpy, h.length);
    h.length = 0;
  }
  lock.release();
  const RecordCutResult result =
      xrecord_cut_reply(state->cache, h, nullptr, 0, state->callback, state->closure, last_seq);
  lock.retake();
  if (result != RecordCutResult::More) return 0;
  state->info = info;
  state->handler.next = dpy->async_handlers;
  state->handler.handler = xrecord_async_handler;
  state->handler.data = reinterpret_cast<XPointer>(state);
  dpy->async_handlers = &state->handler;
  state->next = state->cache->asyncEnables;
  state->cache->asyncEnables = state;
  return 1;
}

}  // namespace

// ---- The cache ---------------------------------------------------------------

RecordCache* xrecord_cache_new() {
  return static_cast<RecordCache*>(std::calloc(1, sizeof(RecordCache)));
}

void xrecord_cache_close(RecordCache* cache) {
  while (RecordIntercept* r = cache->freeInterceptData) {
    cache->freeInterceptData = r->next;
    std::free(r);
    --cache->interceptDataCount;
  }
  for (ReplyBuffer** link = &cache->replyBuffers; *link;) {
    if ((*link)->refCount == 0)
      xrecord_release_buffer(cache, link);
    else
      link = &(*link)->next;
  }
  if (!cache->replyBuffers && cache->interceptDataCount == 0)
    std::free(cache);
  else
    cache->displayClosed = true;
}

ReplyBuffer* xrecord_get_buffer(RecordCache* cache, size_t n) {
  ReplyBuffer* too_small = nullptr;
  for (ReplyBuffer* b = cache->replyBuffers; b; b = b->next) {
    if (b->refCount != 0) continue;
    if (b->capacity >= n) return b;
    too_small = b;
  }
  if (too_small) {
    auto* grown = static_cast<unsigned char*>(std::realloc(too_small->buffer, n));
    if (!grown) return nullptr;
    too_small->buffer = grown;
    too_small->capacity = n;
    return too_small;
  }
  auto* b = static_cast<ReplyBuffer*>(std::malloc(sizeof(ReplyBuffer)));
  auto* storage = static_cast<unsigned char*>(std::malloc(n));
  if (!b || !storage) {
    std::free(b);
    std::free(storage);
    return nullptr;
  }
  b->buffer = storage;
  b->capacity = n;
  b->refCount = 0;
  b->next = cache->replyBuffers;
  cache->replyBuffers = b;
  return b;
}

// ---- Cutting replies -------------------------------------------------------

RecordReplyHeader xrecord_parse_header(const unsigned char* reply) {
  RecordReplyHeader h;
  h.category = reply[1];
  h.length = mimra_get32(reply + 4);
  h.elementFlags = reply[8];
  h.clientSwapped = reply[9] != 0;
  h.idBase = mimra_get32(reply + 12);
  h.serverTime = mimra_get32(reply + 16);
  h.recordedSeq = mimra_get32(reply + 20);
  return h;
}

RecordCutResult xrecord_cut_reply(RecordCache* cache, const RecordReplyHeader& header,
                                  ReplyBuffer* buffer, size_t nbytes,
                                  XRecordInterceptProc callback, XPointer closure,
                                  unsigned long last_seq) {
  const RecordDataReader in = {buffer ? buffer->buffer : nullptr, buffer ? nbytes : 0,
                               header.clientSwapped};
  size_t pos = 0;
  do {
    RecordIntercept* r = xrecord_take_intercept(cache);
    if (!r) return RecordCutResult::Failure;
    XRecordInterceptData& d = r->data;
    d.idBase = header.idBase;
    d.category = header.category;
    d.clientSwapped = header.clientSwapped ? True : False;
    d.serverTime = header.serverTime;
    d.clientSeq = header.recordedSeq;
    d.data = nullptr;
    d.dataLen = 0;
    const RecordElement e = xrecord_scan_element(in, header, pos, d);
    if (!e.fits) {
      // What would be handed over lies partly outside the data: the element
      // is delivered without data and nothing after it can be trusted.
      mimra_warn("XRecord: %lu-byte reply claims %llu-byte element (seq %lu)\n",
                 static_cast<unsigned long>(in.size),
                 static_cast<unsigned long long>(e.claimedEnd), last_seq);
      xrecord_deliver(r, callback, closure);
      break;
    }
    if (e.length > 0) {
      d.data = const_cast<unsigned char*>(in.data) + e.start;
      d.dataLen = static_cast<unsigned long>(e.length / 4);
      ++buffer->refCount;
    }
    xrecord_deliver(r, callback, closure);
    pos = e.start + static_cast<size_t>(e.length);
    if (e.length == 0) break;  // data after an element of no size are ignored
  } while (pos < in.size);
  return header.category == XRecordEndOfData ? RecordCutResult::EndOfData
                                             : RecordCutResult::More;
}

// ---- The asynchronous handler's decision -----------------------------------

RecordAsyncAction xrecord_async_step(RecordAsyncState* state, uint64_t last_read,
                                     const unsigned char* message, size_t len) {
  if (last_read < state->enableSeq) return RecordAsyncAction::NotOurs;
  if (last_read > state->enableSeq) {
    mimra_warn("XRecord: handler for seq %lu never saw XRecordEndOfData.  (seq now %lu)\n",
               static_cast<unsigned long>(state->enableSeq),
               static_cast<unsigned long>(last_read));
    return RecordAsyncAction::Abandoned;
  }
  if (len < 32 || message[0] == X_Error) return RecordAsyncAction::Abandoned;
  const RecordReplyHeader h = xrecord_parse_header(message);
  // Xlib hands the handler the whole reply; only what it holds is used.
  size_t nbytes = 4ull * h.length;
  if (nbytes > len - 32) nbytes = (len - 32) & ~static_cast<size_t>(3);
  ReplyBuffer* buffer = nullptr;
  if (nbytes > 0) {
    buffer = xrecord_get_buffer(state->cache, nbytes);
    if (!buffer) return RecordAsyncAction::Abandoned;
    std::memcpy(buffer->buffer, message + 32, nbytes);
  }
  switch (xrecord_cut_reply(state->cache, h, buffer, nbytes, state->callback, state->closure,
                            static_cast<unsigned long>(last_read))) {
    case RecordCutResult::EndOfData:
      return RecordAsyncAction::Finished;
    case RecordCutResult::Failure:
      return RecordAsyncAction::Abandoned;
    case RecordCutResult::More:
      break;
  }
  return RecordAsyncAction::Handled;
}

}  // namespace mimra

using namespace mimra;

extern "C" {

XID XRecordIdBaseMask(Display* dpy) { return 0x1fffffff & ~dpy->resource_mask; }

Status XRecordQueryVersion(Display* dpy, int* cmajor_return, int* cminor_return) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  XRecordQueryVersionReq req = {};
  req.reqType = xrecord_major(info);
  req.recordReqType = kRecordQueryVersion;
  req.majorVersion = kRecordMajorVersion;
  req.minorVersion = kRecordMinorVersion;
  RecordReply rep = {};
  Status ok = 0;
  {
    MimraDisplayLock lock(dpy);
    if (mimra_queue_request(dpy, &req, sizeof req, 0))
      ok = _XReply(dpy, reinterpret_cast<xReply*>(rep), 0, True);
  }
  mimra_sync(dpy);
  if (!ok) return 0;
  const int major = mimra_get16(rep + 8), minor = mimra_get16(rep + 10);
  if (cmajor_return) *cmajor_return = major;
  if (cminor_return) *cminor_return = minor;
  return major == 1 && minor > 11;
}

XRecordContext XRecordCreateContext(Display* dpy, int datum_flags, XRecordClientSpec* clients,
                                    int nclients, XRecordRange** ranges, int nranges) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  XRecordContext context = 0;
  {
    MimraDisplayLock lock(dpy);
    context = XAllocID(dpy);
    if (!xrecord_send_clients(dpy, info, kRecordCreateContext, context, datum_flags, clients,
                              nclients, ranges, nranges))
      context = 0;
  }
  mimra_sync(dpy);
  return context;
}

XRecordRange* XRecordAllocRange(void) {
  return static_cast<XRecordRange*>(std::calloc(1, sizeof(XRecordRange)));
}

Status XRecordRegisterClients(Display* dpy, XRecordContext context, int datum_flags,
                              XRecordClientSpec* clients, int nclients, XRecordRange** ranges,
                              int nranges) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  bool ok;
  {
    MimraDisplayLock lock(dpy);
    ok = xrecord_send_clients(dpy, info, kRecordRegisterClients, context, datum_flags, clients,
                              nclients, ranges, nranges);
  }
  mimra_sync(dpy);
  return ok ? 1 : 0;
}

Status XRecordUnregisterClients(Display* dpy, XRecordContext context,
                                XRecordClientSpec* clients, int nclients) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  if (nclients < 0 || (nclients > 0 && !clients)) return 0;
  XRecordUnregisterClientsReq req = {};
  req.reqType = xrecord_major(info);
  req.recordReqType = kRecordUnregisterClients;
  req.context = static_cast<uint32_t>(context);
  req.nClients = static_cast<uint32_t>(nclients);
  bool ok;
  {
    MimraDisplayLock lock(dpy);
    ok = mimra_queue_request(dpy, &req, sizeof req, static_cast<uint64_t>(nclients));
    if (ok && nclients > 0) Data32(dpy, clients, static_cast<long>(nclients) * 4);
  }
  mimra_sync(dpy);
  return ok ? 1 : 0;
}

Status XRecordGetContext(Display* dpy, XRecordContext context, XRecordState** state_return) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info || !state_return) return 0;
  Status ok;
  {
    MimraDisplayLock lock(dpy);
    ok = xrecord_get_context(dpy, info, context, state_return);
  }
  mimra_sync(dpy);
  return ok;
}

void XRecordFreeState(XRecordState* state) {
  if (!state) return;
  for (unsigned long i = 0; i < state->nclients; ++i) {
    XRecordClientInfo* ci = state->client_info[i];
    if (ci->ranges) {
      std::free(ci->ranges[0]);
      std::free(ci->ranges);
    }
  }
  if (state->client_info) {
    std::free(state->client_info[0]);
    std::free(state->client_info);
  }
  std::free(state);
}

Status XRecordEnableContext(Display* dpy, XRecordContext context, XRecordInterceptProc callback,
                            XPointer closure) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  Status ok = 0;
  {
    MimraDisplayLock lock(dpy);
    if (xrecord_send_context(dpy, info, kRecordEnableContext, context))
      ok = xrecord_enable_blocking(dpy, lock, xrecord_cache_of(info), callback, closure);
  }
  mimra_sync(dpy);
  return ok;
}

Status XRecordEnableContextAsync(Display* dpy, XRecordContext context,
                                 XRecordInterceptProc callback, XPointer closure) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  auto* state = static_cast<RecordAsyncState*>(std::calloc(1, sizeof(RecordAsyncState)));
  if (!state) return 0;
  state->cache = xrecord_cache_of(info);
  state->callback = callback;
  state->closure = closure;
  Status ok = 0;
  {
    MimraDisplayLock lock(dpy);
    if (xrecord_send_context(dpy, info, kRecordEnableContext, context)) {
      state->enableSeq = X_DPY_GET_REQUEST(dpy);
      ok = xrecord_enable_async(dpy, lock, info, state);
    }
  }
  if (!ok) std::free(state);
  mimra_sync(dpy);
  return ok;
}

void XRecordProcessReplies(Display* dpy) { XPending(dpy); }

// DisableContext and FreeContext: a request naming only the context,
// sent under the display lock and followed by the usual synchronisation.
static Status xrecord_context_call(Display* dpy, uint8_t minor, XRecordContext context) {
  XExtDisplayInfo* info = xrecord_checked_display(dpy);
  if (!info) return 0;
  bool ok;
  {
    MimraDisplayLock lock(dpy);
    ok = xrecord_send_context(dpy, info, minor, context);
  }
  mimra_sync(dpy);
  return ok ? 1 : 0;
}

Status XRecordDisableContext(Display* dpy, XRecordContext context) {
  return xrecord_context_call(dpy, kRecordDisableContext, context);
}

Status XRecordFreeContext(Display* dpy, XRecordContext context) {
  return xrecord_context_call(dpy, kRecordFreeContext, context);
}

void XRecordFreeData(XRecordInterceptData* data) {
  if (!data) return;
  auto* r = reinterpret_cast<RecordIntercept*>(data);
  RecordCache* cache = r->cache;
  MIMRA_VERIFY("XRecordFreeData", r->delivered);
  r->delivered = false;
  if (data->data) {
    ReplyBuffer** link = xrecord_find_buffer(cache, data->data);
    ReplyBuffer* buffer = link ? *link : nullptr;
    MIMRA_VERIFY("XRecordFreeData", buffer != nullptr);
    MIMRA_VERIFY("XRecordFreeData", buffer->refCount > 0);
    --buffer->refCount;
    if (cache->displayClosed && buffer->refCount == 0) xrecord_release_buffer(cache, link);
  }
  if (!cache->displayClosed) {
    r->next = cache->freeInterceptData;
    cache->freeInterceptData = r;
    return;
  }
  std::free(r);
  --cache->interceptDataCount;
  if (!cache->replyBuffers && cache->interceptDataCount == 0) std::free(cache);
}

}  // extern "C"
