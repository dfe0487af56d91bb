// The RECORD client against a private Xvfb: the version, contexts made,
// changed and read back, the extension's error and its text, lists long
// enough for the extended request length, and recording another
// connection's requests asynchronously on one connection and blocking on
// another (in a child process), with the elements kept past the closing of
// their display.
#include "mimra_testing.hh"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace mimra_test;

namespace {

int RecordFirstError(Display* dpy) {
  int opcode, event, error;
  return XQueryExtension(dpy, "RECORD", &opcode, &event, &error) ? error : -1;
}

TEST(XRecordServer, QueryVersion) {
  Connection c;
  ASSERT_TRUE(c.get());
  int major = -1, minor = -1;
  EXPECT_TRUE(XRecordQueryVersion(c, &major, &minor));
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 13);
  EXPECT_EQ(XRecordIdBaseMask(c), 0x1fffffff & ~c.get()->resource_mask);
}

// Ranges and clients go to the server field by field and come back the same.
TEST(XRecordServer, ContextSettingsReadBack) {
  Connection control, target;
  ASSERT_TRUE(control.get() && target.get());
  const Window w = XCreateSimpleWindow(target, RootWindow(target.get(), 0), 0, 0, 5, 5, 0, 0, 0);
  XSync(target, False);
  const XID target_base = target.get()->resource_base;

  XRecordRange* r = XRecordAllocRange();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->core_requests.first, 0);
  EXPECT_FALSE(r->client_died);
  r->core_requests = {8, 10};
  r->ext_requests.ext_major = {130, 131};
  r->ext_requests.ext_minor = {2, 300};
  r->delivered_events = {MapNotify, MapNotify};
  r->client_died = True;
  XRecordClientSpec client = w;  // any resource of the client names it
  const XRecordContext ctx =
      XRecordCreateContext(control, XRecordFromClientTime | XRecordFromClientSequence, &client, 1,
                           &r, 1);
  ASSERT_NE(ctx, 0u);

  XRecordState* state = nullptr;
  ASSERT_TRUE(XRecordGetContext(control, ctx, &state));
  EXPECT_FALSE(state->enabled);
  EXPECT_EQ(state->datum_flags, XRecordFromClientTime | XRecordFromClientSequence);
  ASSERT_EQ(state->nclients, 1u);
  EXPECT_EQ(state->client_info[0]->client, target_base);
  ASSERT_EQ(state->client_info[0]->nranges, 1u);
  const XRecordRange& back = *state->client_info[0]->ranges[0];
  EXPECT_EQ(back.core_requests.first, 8);
  EXPECT_EQ(back.core_requests.last, 10);
  EXPECT_EQ(back.ext_requests.ext_major.first, 130);
  EXPECT_EQ(back.ext_requests.ext_major.last, 131);
  EXPECT_EQ(back.ext_requests.ext_minor.first, 2);
  EXPECT_EQ(back.ext_requests.ext_minor.last, 300);
  EXPECT_EQ(back.delivered_events.first, MapNotify);
  EXPECT_TRUE(back.client_died);
  EXPECT_FALSE(back.client_started);
  EXPECT_EQ(back.errors.last, 0);
  XRecordFreeState(state);

  // Registering adds a client with its own ranges; unregistering takes
  // a client out.
  Connection other;
  ASSERT_TRUE(other.get());
  const Window ow = XCreateSimpleWindow(other, RootWindow(other.get(), 0), 0, 0, 5, 5, 0, 0, 0);
  XSync(other, False);
  XRecordRange* errors = XRecordAllocRange();
  errors->errors = {1, 5};
  XRecordClientSpec second = ow;
  ASSERT_TRUE(XRecordRegisterClients(control, ctx, XRecordFromServerTime, &second, 1, &errors, 1));
  ASSERT_TRUE(XRecordGetContext(control, ctx, &state));
  EXPECT_EQ(state->datum_flags, XRecordFromServerTime);
  ASSERT_EQ(state->nclients, 2u);
  for (unsigned long i = 0; i < state->nclients; ++i) {
    const XRecordClientInfo& ci = *state->client_info[i];
    ASSERT_EQ(ci.nranges, 1u);
    if (ci.client == other.get()->resource_base) {
      EXPECT_EQ(ci.ranges[0]->errors.first, 1);
      EXPECT_EQ(ci.ranges[0]->errors.last, 5);
      EXPECT_EQ(ci.ranges[0]->core_requests.last, 0);
    } else {
      EXPECT_EQ(ci.client, target_base);
      EXPECT_EQ(ci.ranges[0]->core_requests.last, 10);
    }
  }
  XRecordFreeState(state);

  XRecordClientSpec both[] = {client, second};
  ASSERT_TRUE(XRecordUnregisterClients(control, ctx, both, 2));
  ASSERT_TRUE(XRecordGetContext(control, ctx, &state));
  EXPECT_EQ(state->nclients, 0u);
  EXPECT_EQ(state->client_info, nullptr);
  XRecordFreeState(state);

  EXPECT_TRUE(XRecordFreeContext(control, ctx));
  XSync(control, False);
  XFree(r);
  XFree(errors);
}

TEST(XRecordServer, UnknownContextGivesTheExtensionsError) {
  Connection c;
  ASSERT_TRUE(c.get());
  const int first_error = RecordFirstError(c);
  ASSERT_GT(first_error, 0);
  const XRecordContext missing = XAllocID(c.get());
  ErrorTrap trap;
  XRecordState* state = nullptr;
  EXPECT_FALSE(XRecordGetContext(c, missing, &state));
  EXPECT_EQ(state, nullptr);
  EXPECT_FALSE(XRecordEnableContext(c, missing, nullptr, nullptr));
  EXPECT_FALSE(XRecordEnableContextAsync(c, missing, nullptr, nullptr));
  XSync(c, False);
  ASSERT_EQ(ErrorTrap::codes().size(), 3u);
  for (int code : ErrorTrap::codes()) EXPECT_EQ(code, first_error + XRecordBadContext);
  EXPECT_EQ(c.get()->async_handlers, nullptr);

  char text[128];
  XGetErrorText(c, first_error, text, sizeof text);
  // Xlib's error database has the text; the built-in one stands in only
  // where it does not.
  EXPECT_STREQ(text, "XRecordBadContext");
}

// More ranges than a 16-bit request length can count: the request goes in
// the extended form and the server takes it.
TEST(XRecordServer, LongListsUseTheExtendedLength) {
  Connection c;
  ASSERT_TRUE(c.get());
  ASSERT_GT(XExtendedMaxRequestSize(c), 70000);
  constexpr int kRanges = 11000;  // 5 + 1 + 6 * 11000 units
  std::vector<XRecordRange> storage(kRanges);
  std::vector<XRecordRange*> ranges(kRanges);
  for (int i = 0; i < kRanges; ++i) {
    storage[i] = {};
    storage[i].core_requests = {8, 8};
    ranges[i] = &storage[i];
  }
  XRecordClientSpec all = XRecordAllClients;
  ErrorTrap trap;
  const XRecordContext ctx = XRecordCreateContext(c, 0, &all, 1, ranges.data(), kRanges);
  ASSERT_NE(ctx, 0u);
  XRecordState* state = nullptr;
  ASSERT_TRUE(XRecordGetContext(c, ctx, &state));
  EXPECT_TRUE(ErrorTrap::codes().empty());
  ASSERT_GE(state->nclients, 1u);
  XRecordFreeState(state);
  XRecordFreeContext(c, ctx);
  XSync(c, False);
  EXPECT_TRUE(ErrorTrap::codes().empty());

  // Negative counts are refused before anything is sent.
  EXPECT_EQ(XRecordCreateContext(c, 0, &all, -1, ranges.data(), 1), 0u);
  EXPECT_TRUE(QueuedBytes(c).empty());
}

// ---- Recording ---------------------------------------------------------------

// What a callback saw, one element.
struct Seen {
  int category;
  XID idBase;
  Time serverTime;
  unsigned long clientSeq;
  unsigned long dataLen;
  int opcode;       // first data byte, -1 without data
  uint32_t window;  // bytes 4-7 of the data
};

Seen Describe(const XRecordInterceptData* d) {
  Seen s{d->category, d->idBase, d->serverTime, d->clientSeq, d->dataLen, -1, 0};
  if (d->data) {
    s.opcode = d->data[0];
    if (d->dataLen >= 2) s.window = Get32(d->data + 4);
  }
  return s;
}

struct AsyncLog {
  std::vector<XRecordInterceptData*> kept;  // given back after the display closed
  bool ended = false;
};

void AsyncCallback(XPointer closure, XRecordInterceptData* d) {
  auto* log = reinterpret_cast<AsyncLog*>(closure);
  log->kept.push_back(d);
  if (d->category == XRecordEndOfData) log->ended = true;
}

// The child's callback writes one line per element to the pipe in closure.
void ChildCallback(XPointer closure, XRecordInterceptData* d) {
  FILE* out = reinterpret_cast<FILE*>(closure);
  const Seen s = Describe(d);
  std::fprintf(out, "%d %lu %lu %lu %lu %d %u\n", s.category, static_cast<unsigned long>(s.idBase),
               static_cast<unsigned long>(s.serverTime), s.clientSeq, s.dataLen, s.opcode,
               s.window);
  std::fflush(out);
  XRecordFreeData(d);
}

std::vector<Seen> ParseLines(const std::string& text) {
  std::vector<Seen> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    Seen s{};
    unsigned long id, time;
    unsigned window;
    if (std::sscanf(text.c_str() + pos, "%d %lu %lu %lu %lu %d %u", &s.category, &id, &time,
                    &s.clientSeq, &s.dataLen, &s.opcode, &window) == 7) {
      s.idBase = id;
      s.serverTime = time;
      s.window = window;
      out.push_back(s);
    }
    pos = nl + 1;
  }
  return out;
}

// Reads what the child wrote until `until` returns true or the pipe closes.
bool ReadChild(int fd, std::string& text, const std::function<bool(const std::string&)>& until) {
  char buf[4096];
  while (!until(text)) {
    if (!WaitReadable(fd, kPatienceMs)) return false;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return until(text);
    text.append(buf, static_cast<size_t>(n));
  }
  return true;
}

XRecordContext MakeContext(Display* control, int flags, XRecordRange range) {
  XRecordClientSpec all = XRecordAllClients;
  XRecordRange* r = &range;
  return XRecordCreateContext(control, flags, &all, 1, &r, 1);
}

TEST(XRecordServer, RecordsAnotherConnectionsMapWindow) {
  Connection control;
  ASSERT_TRUE(control.get());

  // Context A: MapWindow requests with their time and sequence number,
  // delivered asynchronously.  Context B: MapWindow requests and the
  // MapNotify events sent to clients, with the server time of each event,
  // delivered to a blocking enable in a child process.
  XRecordRange requests = {};
  requests.core_requests = {X_MapWindow, X_MapWindow};
  const XRecordContext ctx_a =
      MakeContext(control, XRecordFromClientTime | XRecordFromClientSequence, requests);
  XRecordRange both = requests;
  both.delivered_events = {MapNotify, MapNotify};
  const XRecordContext ctx_b = MakeContext(control, XRecordFromServerTime, both);
  ASSERT_TRUE(ctx_a && ctx_b);
  XSync(control, False);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    FILE* out = fdopen(fds[1], "w");
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) _exit(2);
    const Status ok = XRecordEnableContext(dpy, ctx_b, ChildCallback, reinterpret_cast<XPointer>(out));
    std::fprintf(out, "done %d\n", ok);
    std::fflush(out);
    XCloseDisplay(dpy);
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);

  Connection recorder;
  ASSERT_TRUE(recorder.get());
  AsyncLog log;
  ASSERT_TRUE(XRecordEnableContextAsync(recorder, ctx_a, AsyncCallback,
                                        reinterpret_cast<XPointer>(&log)));
  ASSERT_EQ(log.kept.size(), 1u);
  EXPECT_EQ(log.kept[0]->category, XRecordStartOfData);
  EXPECT_EQ(log.kept[0]->data, nullptr);

  std::string child_text;
  ASSERT_TRUE(ReadChild(fds[0], child_text, [](const std::string& t) {
    return t.rfind("4 ", 0) == 0;  // the child's start of data
  }));

  // The third connection maps a window of its own.
  Connection target;
  ASSERT_TRUE(target.get());
  XSetWindowAttributes attrs = {};
  attrs.event_mask = StructureNotifyMask;
  const Window w = XCreateWindow(target, RootWindow(target.get(), 0), 0, 0, 8, 8, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attrs);
  const unsigned long map_seq = NextRequest(target.get());
  XMapWindow(target, w);
  XSync(target, False);
  const XID target_base = target.get()->resource_base;

  auto saw_map = [&](const std::vector<Seen>& seen) {
    for (const Seen& s : seen)
      if (s.category == XRecordFromClient && s.opcode == X_MapWindow && s.window == w) return true;
    return false;
  };
  auto async_seen = [&] {
    std::vector<Seen> seen;
    for (auto* d : log.kept) seen.push_back(Describe(d));
    return seen;
  };
  // Elements arrive through Xlib's reading of the recorder's connection.
  for (int i = 0; i < 200 && !saw_map(async_seen()); ++i) {
    WaitReadable(ConnectionNumber(recorder.get()), 100);
    XRecordProcessReplies(recorder);
  }
  ASSERT_TRUE(saw_map(async_seen()));

  XRecordDisableContext(control, ctx_a);
  XRecordDisableContext(control, ctx_b);
  XSync(control, False);
  for (int i = 0; i < 200 && !log.ended; ++i) {
    WaitReadable(ConnectionNumber(recorder.get()), 100);
    XRecordProcessReplies(recorder);
  }
  ASSERT_TRUE(log.ended);
  EXPECT_EQ(recorder.get()->async_handlers, nullptr);  // the handler took itself off

  std::vector<Seen> seen = async_seen();
  EXPECT_EQ(seen.back().category, XRecordEndOfData);
  bool checked = false;
  for (const Seen& s : seen) {
    if (s.category != XRecordFromClient || s.window != w) continue;
    EXPECT_EQ(s.idBase, target_base);
    EXPECT_EQ(s.clientSeq, map_seq & 0xffffffffu);
    EXPECT_NE(s.serverTime, 0u);
    EXPECT_EQ(s.dataLen, 2u);  // MapWindow is 8 bytes
    checked = true;
  }
  EXPECT_TRUE(checked);

  // The child saw the same request, and the MapNotify sent to the target.
  ASSERT_TRUE(ReadChild(fds[0], child_text, [](const std::string& t) {
    return t.find("done ") != std::string::npos;
  }));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_text;
  const std::vector<Seen> child_seen = ParseLines(child_text);
  ASSERT_FALSE(child_seen.empty());
  EXPECT_EQ(child_seen.front().category, XRecordStartOfData);
  EXPECT_EQ(child_seen.back().category, XRecordEndOfData);
  EXPECT_TRUE(saw_map(child_seen)) << child_text;
  bool saw_notify = false;
  for (const Seen& s : child_seen) {
    if (s.category == XRecordFromServer && s.opcode == MapNotify && s.window == w &&
        s.idBase == target_base) {
      saw_notify = true;
      EXPECT_EQ(s.dataLen, 8u);
      EXPECT_NE(s.serverTime, 0u);
    }
  }
  EXPECT_TRUE(saw_notify) << child_text;

  // The recorder's elements outlive its display.
  recorder.close();
  for (auto* d : log.kept) XRecordFreeData(d);

  XRecordFreeContext(control, ctx_a);
  XRecordFreeContext(control, ctx_b);
  XSync(control, False);
}

}  // namespace
