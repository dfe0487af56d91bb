// Charset lookups and set algebra on font-sized sets: membership is one
// page search, algebra and counting one merge pass over the pages.
#include "ztint.hh"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A set shaped like a large font's coverage: pages spread over the BMP and
// a few above it, each about half full.
ZtCharSet* FontLikeSet(unsigned seed, int pages) {
  std::mt19937 rng(seed);
  ZtCharSet* cs = ZtCharSetCreate();
  for (int p = 0; p < pages; p++) {
    uint32_t page = (rng() % 0x2F0) + (p % 8 == 0 ? 0x1000 : 0);
    for (int i = 0; i < 128; i++) ZtCharSetAddChar(cs, (page << 8) | (rng() % 256));
  }
  return cs;
}

void BM_HasChar(benchmark::State& state) {
  ZtCharSet* cs = FontLikeSet(1, static_cast<int>(state.range(0)));
  uint32_t c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZtCharSetHasChar(cs, c));
    c = (c + 7919) % 0x30000;
  }
  ZtCharSetDestroy(cs);
}
BENCHMARK(BM_HasChar)->Arg(16)->Arg(256);

void BM_Union(benchmark::State& state) {
  ZtCharSet* a = FontLikeSet(1, static_cast<int>(state.range(0)));
  ZtCharSet* b = FontLikeSet(2, static_cast<int>(state.range(0)));
  for (auto _ : state) ZtCharSetDestroy(ZtCharSetUnion(a, b));
  ZtCharSetDestroy(a);
  ZtCharSetDestroy(b);
}
BENCHMARK(BM_Union)->Arg(16)->Arg(256);

void BM_SubtractCount(benchmark::State& state) {
  ZtCharSet* a = FontLikeSet(1, static_cast<int>(state.range(0)));
  ZtCharSet* b = FontLikeSet(2, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ZtCharSetSubtractCount(a, b));
  ZtCharSetDestroy(a);
  ZtCharSetDestroy(b);
}
BENCHMARK(BM_SubtractCount)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
