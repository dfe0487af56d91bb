// Recorded elements per second delivered to a callback: the cutting of one
// EnableContext reply into elements on its own, and the whole path from a
// client's requests through the server's recording to an asynchronous
// enable on another connection.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "XRecord.hh"

namespace {

struct BenchCount {
  long long elements = 0;
  bool ended = false;
};

void bench_count_and_free(XPointer closure, XRecordInterceptData* d) {
  auto* count = reinterpret_cast<BenchCount*>(closure);
  ++count->elements;
  if (d->category == XRecordEndOfData) count->ended = true;
  XRecordFreeData(d);
}

// One reply holding state.range(0) MapWindow requests, each with its time
// and sequence number, cut again and again from the same reply buffer.
void BM_CutReply(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<unsigned char> data;
  for (int i = 0; i < n; ++i) {
    const uint32_t words[4] = {static_cast<uint32_t>(1000 + i), static_cast<uint32_t>(i),
                               0x00020008u, 0x00400001u};  // MapWindow, length 2, window
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    data.insert(data.end(), bytes, bytes + sizeof words);
  }
  mimra::RecordCache* cache = mimra::xrecord_cache_new();
  mimra::ReplyBuffer* buffer = mimra::xrecord_get_buffer(cache, data.size());
  std::memcpy(buffer->buffer, data.data(), data.size());
  mimra::RecordReplyHeader header = {};
  header.category = XRecordFromClient;
  header.elementFlags = XRecordFromClientTime | XRecordFromClientSequence;
  header.length = static_cast<uint32_t>(data.size() / 4);
  BenchCount count;
  for (auto _ : state) {
    mimra::xrecord_cut_reply(cache, header, buffer, data.size(), bench_count_and_free,
                             reinterpret_cast<XPointer>(&count), 0);
  }
  state.SetItemsProcessed(count.elements);
  mimra::xrecord_cache_close(cache);
}
BENCHMARK(BM_CutReply)->Arg(1000);

// A generator connection sends batches of 1,000 NoOperation requests; a
// context records them and an asynchronous enable on a third connection
// receives them.  Reported per element, end to end (real time).
void BM_RecordEndToEnd(benchmark::State& state) {
  Display* control = XOpenDisplay(nullptr);
  Display* generator = XOpenDisplay(nullptr);
  Display* recorder = XOpenDisplay(nullptr);
  if (!control || !generator || !recorder) {
    state.SkipWithError("no display");
    return;
  }
  XRecordRange range = {};
  range.core_requests = {X_NoOperation, X_NoOperation};
  XRecordRange* ranges[] = {&range};
  XRecordClientSpec client = generator->resource_base;
  const XRecordContext ctx = XRecordCreateContext(control, 0, &client, 1, ranges, 1);
  XSync(control, False);
  BenchCount count;
  if (!ctx ||
      !XRecordEnableContextAsync(recorder, ctx, bench_count_and_free,
                                 reinterpret_cast<XPointer>(&count))) {
    state.SkipWithError("cannot enable a recording context");
    return;
  }
  constexpr int kBatch = 1000;
  const long long start = count.elements;
  long long expected = start;
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) XNoOp(generator);
    XSync(generator, False);
    expected += kBatch;
    while (count.elements < expected) {
      pollfd p{ConnectionNumber(recorder), POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) {
        state.SkipWithError("recorded data stopped arriving");
        break;
      }
      XRecordProcessReplies(recorder);
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  state.counters["elements_per_s"] = static_cast<double>(count.elements - start) / wall;
  XRecordDisableContext(control, ctx);
  XSync(control, False);
  while (!count.ended) {
    pollfd p{ConnectionNumber(recorder), POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    XRecordProcessReplies(recorder);
  }
  XRecordFreeContext(control, ctx);
  XCloseDisplay(recorder);
  XCloseDisplay(generator);
  XCloseDisplay(control);
}
BENCHMARK(BM_RecordEndToEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
