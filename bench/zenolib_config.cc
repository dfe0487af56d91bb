// Building the system font set over three Debian font trees (fonts-dejavu-
// core, xfonts-base, tex-gyre): cold, with no per-user cache, so that every
// file is opened and queried with FreeType; and warm, from the per-user
// cache that an earlier build wrote, so that no font file is opened at all.
// The trees carry no "fonts.cache" files, so both builds walk every
// directory.  The figure to watch is fonts per second, and the ratio of
// warm to cold.
#include "ztint.hh"

#include "zt_bench_scratch.hh"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kTrees[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/X11/misc",
    "/usr/share/texmf/fonts/type1/public/tex-gyre",
};

// The scratch directory, also HOME; removed at exit.
const std::string& ScratchDir() { return ZtBenchScratchHome("config"); }

// One build over the trees with the given per-user cache; the number of
// fonts found.
int Build(const std::string& cache) {
  ZtConfig* config = ZtConfigCreate();
  if (!config || !ZtConfigSetCache(config, cache.c_str())) std::abort();
  for (const char* tree : kTrees) ZtConfigAddDir(config, tree);
  if (!ZtConfigBuildFonts(config)) std::abort();
  const int fonts = ZtConfigGetFonts(config, ZtSetSystem)->nfont;
  ZtConfigDestroy(config);
  return fonts;
}

void Report(benchmark::State& state, long fonts) {
  state.counters["fonts"] = benchmark::Counter(static_cast<double>(fonts), benchmark::Counter::kIsRate);
  state.counters["fonts_per_build"] =
      benchmark::Counter(static_cast<double>(fonts) / static_cast<double>(state.iterations()));
}

void BM_BuildFontsCold(benchmark::State& state) {
  const std::string cache = ScratchDir() + "/cold.cache";
  long fonts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    unlink(cache.c_str());
    state.ResumeTiming();
    fonts += Build(cache);
  }
  Report(state, fonts);
}
BENCHMARK(BM_BuildFontsCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildFontsWarm(benchmark::State& state) {
  const std::string cache = ScratchDir() + "/warm.cache";
  unlink(cache.c_str());
  Build(cache);  // writes the cache the timed builds read
  long fonts = 0;
  for (auto _ : state) fonts += Build(cache);
  Report(state, fonts);
}
BENCHMARK(BM_BuildFontsWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
