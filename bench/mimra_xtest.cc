// What a fake key event costs the client, beside XNoOp sent the same way:
// batches of 1,000 requests with one XSync each.  The server is another
// process, so next to the end-to-end rate the client's own CPU time per
// request is reported.  That time includes the transport: a FakeInput
// request is 36 bytes where NoOperation is 4, so a batch takes three
// flushes of Xlib's 16 KB buffer instead of one.  The "Queued" pair
// measures the request path alone: each batch stays in the output buffer
// and is thrown away with XTestDiscard, so neither the kernel nor the
// server takes part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <sys/resource.h>

#include <X11/Xlib.h>
#include <mimra/mimra.h>

namespace {

constexpr int kBatch = 1000;

double bench_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// User and system CPU time of the process so far, in seconds.  The system
// part is the kernel moving the bytes to the server; the user part is Xlib
// and this library.
void bench_user_sys_seconds(double* user, double* sys) {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  *user = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) * 1e-6;
  *sys = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) * 1e-6;
}

// Runs batches of send(dpy, i) with one XSync per batch and reports the
// end-to-end rate and the client CPU time per request.
template <typename Send>
void bench_batches(benchmark::State& state, Display* dpy, Send send) {
  const double cpu0 = bench_cpu_seconds();
  double user0, sys0;
  bench_user_sys_seconds(&user0, &sys0);
  const auto wall0 = std::chrono::steady_clock::now();
  long long requests = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) send(dpy, i);
    XSync(dpy, False);
    requests += kBatch;
  }
  const double cpu = bench_cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  state.counters["requests_per_s"] = static_cast<double>(requests) / wall;
  state.counters["client_cpu_ns_per_request"] = cpu * 1e9 / static_cast<double>(requests);
  double user1, sys1;
  bench_user_sys_seconds(&user1, &sys1);
  state.counters["client_user_ns_per_request"] = (user1 - user0) * 1e9 / static_cast<double>(requests);
  state.counters["client_sys_ns_per_request"] = (sys1 - sys0) * 1e9 / static_cast<double>(requests);
  state.SetItemsProcessed(requests);
}

// Batches queued and discarded: the request path without the transport.
// A batch is small enough (400 x 36 bytes) to stay in Xlib's 16 KB output
// buffer, so nothing is flushed before XTestDiscard throws it away.
constexpr int kQueuedBatch = 400;

template <typename Send>
void bench_queued(benchmark::State& state, Display* dpy, Send send) {
  const double cpu0 = bench_cpu_seconds();
  long long requests = 0;
  for (auto _ : state) {
    for (int i = 0; i < kQueuedBatch; ++i) send(dpy, i);
    XTestDiscard(dpy);
    requests += kQueuedBatch;
  }
  const double cpu = bench_cpu_seconds() - cpu0;
  state.counters["client_cpu_ns_per_request"] = cpu * 1e9 / static_cast<double>(requests);
  state.SetItemsProcessed(requests);
}

Display* bench_open_xtest(benchmark::State& state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || !XTestQueryExtension(dpy, nullptr, nullptr, nullptr, nullptr)) {
    state.SkipWithError("no display with XTEST");
    if (dpy) XCloseDisplay(dpy);
    return nullptr;
  }
  return dpy;
}

void BM_FakeKeyEvent(benchmark::State& state) {
  Display* dpy = bench_open_xtest(state);
  if (!dpy) return;
  const unsigned keycode = XKeysymToKeycode(dpy, XStringToKeysym("a"));
  // Press and release alternate, so no key is left down.
  bench_batches(state, dpy, [keycode](Display* d, int i) {
    XTestFakeKeyEvent(d, keycode, (i & 1) == 0, 0);
  });
  XCloseDisplay(dpy);
}
BENCHMARK(BM_FakeKeyEvent)->Unit(benchmark::kMicrosecond);

void BM_NoOp(benchmark::State& state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    state.SkipWithError("no display");
    return;
  }
  bench_batches(state, dpy, [](Display* d, int) { XNoOp(d); });
  XCloseDisplay(dpy);
}
BENCHMARK(BM_NoOp)->Unit(benchmark::kMicrosecond);

void BM_FakeKeyEventQueued(benchmark::State& state) {
  Display* dpy = bench_open_xtest(state);
  if (!dpy) return;
  const unsigned keycode = XKeysymToKeycode(dpy, XStringToKeysym("a"));
  bench_queued(state, dpy, [keycode](Display* d, int i) {
    XTestFakeKeyEvent(d, keycode, (i & 1) == 0, 0);
  });
  XCloseDisplay(dpy);
}
BENCHMARK(BM_FakeKeyEventQueued)->Unit(benchmark::kMicrosecond);

void BM_NoOpQueued(benchmark::State& state) {
  Display* dpy = bench_open_xtest(state);
  if (!dpy) return;
  bench_queued(state, dpy, [](Display* d, int) { XNoOp(d); });
  XCloseDisplay(dpy);
}
BENCHMARK(BM_NoOpQueued)->Unit(benchmark::kMicrosecond);

}  // namespace
