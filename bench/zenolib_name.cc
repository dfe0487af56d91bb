// Reading font names with many values: "Sans-1,2,3,...", one list of n
// sizes; "Sans:a=1:b=1:a=2:b=2...", two lists whose values alternate; and
// ":family=F0,F1,...", a property list of family names.  Building each list
// through its tail makes the cost linear in n, so the time per value (the
// counter "values", per second) stays level from 6,553 to 65,536 values;
// a parser that walked each list to its end for every value would spend
// about a hundred times as long on ten times the values.
//
// BM_DirCacheSubdirectories reads a directory's fonts.cache that lists n
// subdirectories: each goes into a string set that keeps one copy of every
// name, so its membership test must not compare with every member.
#include "ztint.hh"

#include "zt_bench_scratch.hh"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

std::string Sizes(int n) {
  std::string name = "Sans-";
  for (int i = 0; i < n; i++) name += (i ? "," : "") + std::to_string(i + 1);
  return name;
}

std::string Alternating(int n) {
  std::string name = "Sans";
  for (int i = 0; i < n; i++) name += (i % 2 ? ":pixelsize=" : ":dpi=") + std::to_string(i);
  return name;
}

std::string Families(int n) {
  std::string name = ":family=";
  for (int i = 0; i < n; i++) name += (i ? ",F" : "F") + std::to_string(i);
  return name;
}

void Parse(benchmark::State& state, std::string (*make)(int)) {
  const int n = static_cast<int>(state.range(0));
  const std::string name = make(n);
  for (auto _ : state) {
    ZtPattern* p = ZtNameParse(name.c_str());
    if (!p) std::abort();
    benchmark::DoNotOptimize(p);
    ZtPatternDestroy(p);
  }
  state.counters["values"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_ParseSizes(benchmark::State& state) { Parse(state, Sizes); }
void BM_ParseAlternatingLists(benchmark::State& state) { Parse(state, Alternating); }
void BM_ParseFamilies(benchmark::State& state) { Parse(state, Families); }

// A pattern of one long list copied whole.
void BM_DuplicateLongList(benchmark::State& state) {
  ZtPattern* p = ZtNameParse(Sizes(static_cast<int>(state.range(0))).c_str());
  if (!p) std::abort();
  for (auto _ : state) {
    ZtPattern* copy = ZtPatternDuplicate(p);
    if (!copy) std::abort();
    ZtPatternDestroy(copy);
  }
  state.counters["values"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ZtPatternDestroy(p);
}

void BM_DirCacheSubdirectories(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string dir = ZtBenchScratchHome("lists") + "/d" + std::to_string(n);
  const std::string cache_file = dir + "/fonts.cache";
  std::string text;
  for (int i = 0; i < n; i++) text += "\"sub" + std::to_string(i) + "\" 0 \".dir\"\n";
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) std::abort();  // made by an earlier run of this size
  FILE* f = std::fopen(cache_file.c_str(), "w");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
  for (auto _ : state) {
    ZtStrSet* dirs = ZtStrSetCreate();
    if (!dirs || !ZtFileCacheReadDir(nullptr, dirs, cache_file.c_str()) || dirs->num != n) std::abort();
    ZtStrSetDestroy(dirs);
  }
  state.counters["values"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ParseSizes)->Arg(6553)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAlternatingLists)->Arg(6553)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFamilies)->Arg(6553)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateLongList)->Arg(6553)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirCacheSubdirectories)->Arg(6553)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
