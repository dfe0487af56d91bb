// The RECORD machinery without a server: EnableContext replies cut into
// elements (every category, every datum flag, the recorded client's byte
// order, lengths that run past the data, empty replies), reply buffers and
// intercept records reused and released, also after the display closed,
// and the decisions of the asynchronous handler.
#include "mimra_testing.hh"

#include <string>

#include "XRecord.hh"

using namespace mimra_test;
using mimra::RecordCache;
using mimra::RecordCutResult;
using mimra::ReplyBuffer;

namespace {

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }

// Builds recorded data in the recorded client's byte order.
struct Recorded {
  // Set this before adding anything, because numbers are converted as they are appended. Only u16
  // and u32 look at it; single bytes and zeros have no byte order.
  bool swapped = false;
  std::vector<unsigned char> bytes;
  Recorded& u32(uint32_t v) {
    Put32(bytes, swapped ? Swap32(v) : v);
    return *this;
  }
  Recorded& u16(uint16_t v) {
    Put16(bytes, swapped ? Swap16(v) : v);
    return *this;
  }
  Recorded& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Recorded& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  // A request of `units` 4-byte units (opcode, 0, length, filler).
  Recorded& request(uint8_t opcode, uint16_t units) {
    // The length counts the 4-byte header, so 3 units give 4 bytes of header and 8 of filler.
    // Units must be at least 1, as 0 would wrap the unsigned filler size. Cases that need a length
    // field of 0 are therefore spelled out with u8, u16 and u32.
    u8(opcode).u8(0).u16(units);
    return zeros(4u * units - 4);
  }
  // A reply with `extra` units after its 32 bytes.
  Recorded& reply(uint32_t extra) {
    // The first 8 bytes are written out and 24 zeros complete the fixed 32. With 2 extra units the
    // reply takes 40 bytes, which an element reports as a length of 10.
    u8(1).u8(0).u16(0).u32(extra);
    return zeros(24 + 4u * extra);
  }
  // Events have a fixed size of 32 bytes, or 8 units, and carry no length field.
  Recorded& event(uint8_t type) { return u8(type).zeros(31); }
};

// Builds the 32-byte head of an EnableContext reply. Its own numbers are in the host's byte order
// even for a swapped client; the swapped byte speaks only of the data that follow. The length
// field counts 4-byte units, so data_bytes should be a multiple of 4. Time 1000 and sequence 55
// are what an element must report when the data bring no value of their own.
std::vector<unsigned char> Header(int category, unsigned flags, bool swapped, size_t data_bytes) {
  std::vector<unsigned char> h = {1, static_cast<unsigned char>(category)};
  Put16(h, 0x77);
  Put32(h, static_cast<uint32_t>(data_bytes / 4));
  h.push_back(static_cast<unsigned char>(flags));
  h.push_back(swapped ? 1 : 0);
  Put16(h, 0);
  Put32(h, 0x00400000);  // id base
  Put32(h, 1000);        // server time
  Put32(h, 55);          // recorded sequence number
  h.resize(32, 0);
  return h;
}

// What the callback receives, kept until the test gives it back.
struct Delivered {
  std::vector<XRecordInterceptData*> items;
  // Gives back whatever the test has not released itself. Because release empties the list,
  // calling it early and then again from here frees no record twice.
  ~Delivered() { release(); }
  void release() {
    for (auto* d : items) XRecordFreeData(d);
    items.clear();
  }
};

// The callback owns each record it is given, so keeping the pointer is enough to hold the record
// and the reply buffer behind its data.
void Keep(XPointer closure, XRecordInterceptData* d) {
  reinterpret_cast<Delivered*>(closure)->items.push_back(d);
}

// Cuts one reply whose data sit in a buffer of the cache.
RecordCutResult Cut(RecordCache* cache, int category, unsigned flags, const Recorded& data,
                    Delivered& out, ReplyBuffer** used = nullptr) {
  const std::vector<unsigned char> raw = Header(category, flags, data.swapped, data.bytes.size());
  const mimra::RecordReplyHeader h = mimra::xrecord_parse_header(raw.data());
  ReplyBuffer* buf = nullptr;
  // An empty reply goes in with a null buffer, so such cases also show that the cutting does not
  // need one.
  if (!data.bytes.empty()) {
    buf = mimra::xrecord_get_buffer(cache, data.bytes.size());
    std::memcpy(buf->buffer, data.bytes.data(), data.bytes.size());
  }
  if (used) *used = buf;
  // The last argument is the sequence number that appears as "seq 99" in the expected warnings.
  return mimra::xrecord_cut_reply(cache, h, buf, data.bytes.size(), Keep,
                                  reinterpret_cast<XPointer>(&out), 99);
}

// One expected element. The offset is in bytes but dataLen is in 4-byte units: a 12-byte request
// behind 8 bytes of time and sequence is {8, 3, ...}.
struct Expect {
  long offset;  // into the data, -1: no data
  unsigned long dataLen;
  Time serverTime;
  unsigned long clientSeq;
};

struct CutCase {
  const char* name;
  int category;
  unsigned flags;
  Recorded data;
  std::vector<Expect> elements;
  const char* warning;  // expected on standard error, or ""
};

// Starts a chain in the other byte order, so that the flag is already set when the first number is
// appended.
Recorded Swapped() {
  Recorded d;
  d.swapped = true;
  return d;
}

// Compares every element cut from a reply with a table. In the first case the time 7 fills bytes 0
// to 3, the reply its 40 bytes from 4, the time 8 bytes 44 to 47, and the event starts at 48.
// Server data thus carry a time before each element, and the offsets point past it.
TEST(XRecordCut, RepliesAreCutIntoElements) {
  constexpr unsigned kClientFlags = XRecordFromClientTime | XRecordFromClientSequence;
  // A warning counts the claimed size from the start of the data, earlier elements included: an
  // event of 32 bytes plus a reply of 32 + 4 * 100 makes 464. The largest extended length gives 4
  // * 4294967295 = 17179869180, which needs more than 32 bits. Time and sequence without a request
  // claim 8 + 4 = 12, as at least one unit must follow.
  const CutCase cases[] = {
      {"server data with times: a reply of 2 extra units, then an event",
       XRecordFromServer, XRecordFromServerTime, Recorded().u32(7).reply(2).u32(8).event(Expose),
       {{4, 10, 7, 55}, {48, 8, 8, 55}}, ""},
      {"server data without times", XRecordFromServer, 0, Recorded().event(KeyPress).reply(0),
       {{0, 8, 1000, 55}, {32, 8, 1000, 55}}, ""},
      {"client request with time and sequence", XRecordFromClient, kClientFlags,
       Recorded().u32(1234).u32(88).request(X_MapWindow, 3), {{8, 3, 1234, 88}}, ""},
      {"client request with the sequence only", XRecordFromClient, XRecordFromClientSequence,
       Recorded().u32(88).request(X_NoOperation, 1), {{4, 1, 1000, 88}}, ""},
      {"two requests, the second in the extended length", XRecordFromClient, 0,
       Recorded().request(X_NoOperation, 1).u8(X_PolyPoint).u8(0).u16(0).u32(4).zeros(8),
       {{0, 1, 1000, 55}, {4, 4, 1000, 55}}, ""},
      {"byte-swapped client", XRecordFromClient, kClientFlags,
       Swapped().u32(1234).u32(88).request(X_MapWindow, 3), {{8, 3, 1234, 88}}, ""},
      {"byte-swapped server reply", XRecordFromServer, XRecordFromServerTime,
       Swapped().u32(9).reply(1), {{4, 9, 9, 55}}, ""},
      {"connection setup answer", XRecordClientStarted, 0,
       Recorded().u8(1).u8(0).u16(11).u16(0).u16(2).zeros(8), {{0, 4, 1000, 55}}, ""},
      {"byte-swapped setup answer", XRecordClientStarted, 0,
       Swapped().u8(1).u8(0).u16(11).u16(0).u16(1).zeros(4), {{0, 3, 1000, 55}}, ""},
      {"client died with its sequence", XRecordClientDied, XRecordFromClientSequence,
       Recorded().u32(4242), {{-1, 0, 1000, 4242}}, ""},
      {"client died without data", XRecordClientDied, 0, Recorded(), {{-1, 0, 1000, 55}}, ""},
      {"start of data", XRecordStartOfData, 0, Recorded(), {{-1, 0, 1000, 55}}, ""},
      {"end of data", XRecordEndOfData, kClientFlags, Recorded(), {{-1, 0, 1000, 55}}, ""},
      {"data after an element of no size are ignored", XRecordFromClient, 0,
       Recorded().u8(X_NoOperation).u8(0).u16(0).u32(0).request(X_NoOperation, 1),
       {{-1, 0, 1000, 55}}, ""},
      // Lengths that run past the data: the element comes without data.
      {"reply longer than the data", XRecordFromServer, 0,
       Recorded().event(Expose).u8(1).u8(0).u16(0).u32(100).zeros(8), {{0, 8, 1000, 55}, {-1, 0, 1000, 55}},
       "XRecord: 48-byte reply claims 464-byte element (seq 99)\n"},
      {"request longer than the data", XRecordFromClient, 0,
       Recorded().u8(X_MapWindow).u8(0).u16(9).zeros(4), {{-1, 0, 1000, 55}},
       "XRecord: 8-byte reply claims 36-byte element (seq 99)\n"},
      {"extended length past the data", XRecordFromClient, 0,
       Recorded().u8(1).u8(0).u16(0).u32(0xffffffffu), {{-1, 0, 1000, 55}},
       "XRecord: 8-byte reply claims 17179869180-byte element (seq 99)\n"},
      {"time and sequence but no request", XRecordFromClient, kClientFlags,
       Recorded().u32(5).u32(6), {{-1, 0, 5, 6}}, "XRecord: 8-byte reply claims 12-byte element (seq 99)\n"},
      {"sequence number cut short", XRecordFromClient, kClientFlags, Recorded().u32(5),
       {{-1, 0, 5, 55}}, "XRecord: 4-byte reply claims 8-byte element (seq 99)\n"},
      {"setup answer cut short", XRecordClientStarted, 0, Recorded().u8(1).u8(0).u16(11),
       {{-1, 0, 1000, 55}}, "XRecord: 4-byte reply claims 8-byte element (seq 99)\n"},
      {"server data without any element", XRecordFromServer, 0, Recorded(), {{-1, 0, 1000, 55}},
       "XRecord: 0-byte reply claims 32-byte element (seq 99)\n"},
  };
  // All cases share one cache, so later ones also run on buffers and records that earlier ones
  // gave back.
  RecordCache* cache = mimra::xrecord_cache_new();
  for (const CutCase& k : cases) {
    SCOPED_TRACE(k.name);
    Delivered out;
    ReplyBuffer* buf = nullptr;
    // Only the cut is captured, and the text is compared whole, so an unexpected warning fails a
    // case just as a missing one does.
    testing::internal::CaptureStderr();
    const RecordCutResult r = Cut(cache, k.category, k.flags, k.data, out, &buf);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.warning);
    EXPECT_EQ(r, k.category == XRecordEndOfData ? RecordCutResult::EndOfData : RecordCutResult::More);
    ASSERT_EQ(out.items.size(), k.elements.size());
    // Counts the elements that point into the buffer. Each of them holds one reference, while
    // elements without data hold none.
    int held = 0;
    for (size_t i = 0; i < k.elements.size(); ++i) {
      SCOPED_TRACE(i);
      const XRecordInterceptData* d = out.items[i];
      const Expect& e = k.elements[i];
      EXPECT_EQ(d->category, k.category);
      EXPECT_EQ(d->idBase, 0x00400000u);
      EXPECT_EQ(d->clientSwapped, k.data.swapped ? True : False);
      EXPECT_EQ(d->serverTime, e.serverTime);
      EXPECT_EQ(d->clientSeq, e.clientSeq);
      EXPECT_EQ(d->dataLen, e.dataLen);
      // The X sample library's names reach the same fields.
      EXPECT_EQ(d->data_len, d->dataLen);
      // Both spellings must read the same storage, so code written with either one sees equal
      // values.
      EXPECT_EQ(d->client_seq, d->clientSeq);
      if (e.offset < 0) {
        EXPECT_EQ(d->data, nullptr);
      } else {
        ASSERT_NE(buf, nullptr);
        // The data are not copied for an element: it points into the reply buffer itself, which is
        // why the buffer must stay until its elements are freed.
        EXPECT_EQ(d->data, buf->buffer + e.offset);
        EXPECT_LE(e.offset + 4 * d->dataLen, k.data.bytes.size());
        ++held;
      }
    }
    if (buf) {
      EXPECT_EQ(buf->refCount, held);
      // Released by hand rather than by the destructor, so that the count can be read afterwards.
      // The cache is still open and keeps the idle buffer, so buf remains valid.
      out.release();
      EXPECT_EQ(buf->refCount, 0);
    }
  }
  mimra::xrecord_cache_close(cache);
}

// ---- Buffers and records -------------------------------------------------

TEST(XRecordBuffers, IdleBuffersAreReusedAndGrown) {
  // Follows two buffers through the cache's list, then does the same for the records. The order of
  // the calls matters, because each expectation depends on which buffers are idle and which one
  // heads the list.
  RecordCache* cache = mimra::xrecord_cache_new();
  Delivered held;
  ReplyBuffer* first = nullptr;
  Cut(cache, XRecordFromClient, 0, Recorded().request(1, 4).request(1, 4), held, &first);
  // The 32 bytes hold two requests of 4 units, and each resulting element keeps its own reference
  // to the one buffer.
  ASSERT_EQ(first->refCount, 2);

  // While its elements are held, a new buffer goes to the head of the list.
  ReplyBuffer* second = mimra::xrecord_get_buffer(cache, 16);
  EXPECT_NE(second, first);
  EXPECT_EQ(cache->replyBuffers, second);

  held.release();
  EXPECT_EQ(first->refCount, 0);
  // The first idle buffer large enough is taken, smaller requests included.
  EXPECT_EQ(mimra::xrecord_get_buffer(cache, 32), first);
  // The second buffer heads the list and 16 bytes are enough for 8. It was taken before but no
  // element was cut from it, so its count is still 0 and it may be handed out again. The 32-byte
  // request above had to pass over it.
  EXPECT_EQ(mimra::xrecord_get_buffer(cache, 8), second);
  // None large enough: the last idle one met grows.
  ReplyBuffer* grown = mimra::xrecord_get_buffer(cache, 4096);
  // Both buffers are idle and too small. The walk meets the second one first and the first one
  // last, so the first one is enlarged.
  EXPECT_EQ(grown, first);
  EXPECT_EQ(grown->capacity, 4096u);

  // Records given back are handed out again; none is allocated anew.
  Delivered again;
  Cut(cache, XRecordStartOfData, 0, Recorded(), again);
  Cut(cache, XRecordStartOfData, 0, Recorded(), again);
  // The first cut needed two records and both came back with held.release(), so two more elements
  // do not raise the count.
  EXPECT_EQ(cache->interceptDataCount, 2);
  again.release();
  mimra::xrecord_cache_close(cache);
}

// Records and buffers may be freed after the display has gone. Closing drops only what is idle,
// and each later free then releases its share, until the last record takes the cache with it.
TEST(XRecordBuffers, ElementsOutliveTheDisplay) {
  RecordCache* cache = mimra::xrecord_cache_new();
  Delivered a, b, idle;
  Cut(cache, XRecordFromClient, 0, Recorded().request(1, 2), a);
  Cut(cache, XRecordFromClient, 0, Recorded().request(1, 3).request(1, 1), b);
  Cut(cache, XRecordFromClient, 0, Recorded().request(1, 5), idle);
  idle.release();  // its buffer and record are idle when the display closes
  // One record for a, two for b and one for idle. The idle one still counts, since a released
  // record stays with the open cache.
  ASSERT_EQ(cache->interceptDataCount, 4);

  // Closing releases the idle record and buffer, keeps what is held.
  mimra::xrecord_cache_close(cache);
  ASSERT_TRUE(cache->displayClosed);
  EXPECT_EQ(cache->freeInterceptData, nullptr);
  EXPECT_EQ(cache->interceptDataCount, 3);
  int buffers = 0;
  for (ReplyBuffer* p = cache->replyBuffers; p; p = p->next) ++buffers;
  // The buffers of a and b remain. The elements of b share one buffer, so three held records need
  // only two buffers.
  EXPECT_EQ(buffers, 2);

  a.release();  // a's buffer goes with its last element
  buffers = 0;
  for (ReplyBuffer* p = cache->replyBuffers; p; p = p->next) ++buffers;
  EXPECT_EQ(buffers, 1);
  EXPECT_EQ(cache->interceptDataCount, 2);
  // The other element of b still holds the shared buffer and the cache, so the cache can still be
  // read on the next line. After the following free it must not be touched.
  XRecordFreeData(b.items[0]);
  EXPECT_EQ(cache->interceptDataCount, 1);
  XRecordFreeData(b.items[1]);  // the last one releases the cache (leak-checked)
  // Both records were freed directly, so the list has to be emptied or the destructor would free
  // them again.
  b.items.clear();

  // A cache with nothing held goes at once.
  RecordCache* empty = mimra::xrecord_cache_new();
  Delivered none;
  Cut(empty, XRecordFromClient, 0, Recorded().request(1, 1), none);
  none.release();
  mimra::xrecord_cache_close(empty);
}

TEST(XRecordBuffersDeathTest, BookkeepingViolationsStopTheProcess) {
  // In this style the test program is started afresh for each death check, instead of going on
  // from a fork of the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second free meets a record that is no longer marked as delivered. The cache is still open,
  // so the record was kept for reuse and its mark can still be read.
  EXPECT_DEATH(
      {
        RecordCache* cache = mimra::xrecord_cache_new();
        Delivered out;
        Cut(cache, XRecordFromClient, 0, Recorded().request(1, 1), out);
        XRecordInterceptData* d = out.items[0];
        XRecordFreeData(d);
        XRecordFreeData(d);
      },
      "XRecord: XRecordFreeData: assertion `r->delivered' failed");
  // The buffer of an element is found from its data pointer. Pointing it at memory outside every
  // reply buffer makes that search come back empty.
  EXPECT_DEATH(
      {
        RecordCache* cache = mimra::xrecord_cache_new();
        Delivered out;
        Cut(cache, XRecordFromClient, 0, Recorded().request(1, 1), out);
        static unsigned char elsewhere[4];
        out.items[0]->data = elsewhere;
        XRecordFreeData(out.items[0]);
      },
      "XRecord: XRecordFreeData: assertion `buffer != nullptr' failed");
}

// ---- The asynchronous handler ----------------------------------------------

struct AsyncFixture {
  // Declared before the kept elements and closed by hand in the destructor. The state holds the
  // address of out, so a fixture must stay where it was built.
  RecordCache* cache = mimra::xrecord_cache_new();
  Delivered out;
  mimra::RecordAsyncState state = {};
  AsyncFixture() {
    // The number of the request that started the recording. The steps in the test use 39, 40 and
    // 41 to stand before, at and after it.
    state.enableSeq = 40;
    state.cache = cache;
    state.callback = Keep;
    state.closure = reinterpret_cast<XPointer>(&out);
  }
  ~AsyncFixture() {
    // The elements go back first, so the close finds nothing held and can release the cache at
    // once.
    out.release();
    mimra::xrecord_cache_close(cache);
  }
  mimra::RecordAsyncAction step(uint64_t seq, const std::vector<unsigned char>& msg) {
    return mimra::xrecord_async_step(&state, seq, msg.data(), msg.size());
  }
};

// The claimed size is separate from the data really appended, which lets a test build a reply
// whose header promises 64 bytes while only 8 follow. The flags are 0, so the data begin directly
// with the element.
std::vector<unsigned char> Message(int category, const Recorded& data, size_t claimed_bytes) {
  std::vector<unsigned char> m = Header(category, 0, false, claimed_bytes);
  m.insert(m.end(), data.bytes.begin(), data.bytes.end());
  return m;
}

TEST(XRecordAsync, HandlerDecisions) {
  using mimra::RecordAsyncAction;
  AsyncFixture f;
  const std::vector<unsigned char> request = Message(XRecordFromClient, Recorded().request(8, 2), 8);

  // A lower number belongs to an answer for an earlier request. The handler must leave it for
  // others and deliver nothing.
  EXPECT_EQ(f.step(39, request), RecordAsyncAction::NotOurs);
  EXPECT_TRUE(f.out.items.empty());

  // A reply of the recording: its data are copied into a reply buffer.
  EXPECT_EQ(f.step(40, request), RecordAsyncAction::Handled);
  ASSERT_EQ(f.out.items.size(), 1u);
  const XRecordInterceptData* d = f.out.items[0];
  ASSERT_NE(d->data, nullptr);
  EXPECT_EQ(d->dataLen, 2u);
  EXPECT_EQ(d->data[0], 8);
  // The element is kept after the step returns, so its data must not point into the message, which
  // belongs to the caller.
  EXPECT_TRUE(d->data < request.data() || d->data >= request.data() + request.size());

  // A reply whose length claims more than Xlib handed over: only what is
  // there is used.
  const std::vector<unsigned char> short_reply =
      Message(XRecordFromClient, Recorded().request(8, 2), 64);
  EXPECT_EQ(f.step(40, short_reply), RecordAsyncAction::Handled);
  EXPECT_EQ(f.out.items.back()->dataLen, 2u);

  // The end marker is itself delivered to the callback before the handler reports that it has
  // finished.
  EXPECT_EQ(f.step(40, Message(XRecordEndOfData, Recorded(), 0)), RecordAsyncAction::Finished);
  EXPECT_EQ(f.out.items.back()->category, XRecordEndOfData);

  std::vector<unsigned char> error(32, 0);
  // An error packet with the recording's own number means that the enable request failed, so no
  // further replies can be expected.
  error[0] = X_Error;
  EXPECT_EQ(f.step(40, error), RecordAsyncAction::Abandoned);

  testing::internal::CaptureStderr();
  // Answers arrive in the order of their requests, so one for 41 shows that the recording's
  // replies are over. The handler gives up with a message naming both numbers.
  EXPECT_EQ(f.step(41, request), RecordAsyncAction::Abandoned);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "XRecord: handler for seq 40 never saw XRecordEndOfData.  (seq now 41)\n");
}

}  // namespace
