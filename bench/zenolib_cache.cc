// Font cache files on a real font directory: a copy of xfonts-base's
// /usr/share/fonts/X11/misc (some 400 gzip-compressed PCF fonts) is scanned
// once, its "fonts.cache" and a per-user cache file are written, and then
// timed: reading the directory's cache file (what a scan does in place of
// the directory), writing it, and loading and consulting the per-user cache
// (what a scan does in place of each FreeType query).  Rates are fonts per
// second.
#include "ztint.hh"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kMiscDir[] = "/usr/share/fonts/X11/misc";

// The copied directory with its cache files, made on first use and removed
// at exit.
struct MiscCopy {
  std::string dir, dir_cache, user_cache;
  ZtFontSet* set = nullptr;
  ZtStrSet* dirs = nullptr;
  long bytes = 0;

  MiscCopy() {
    char templ[] = "/tmp/zt-cache-bench-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    dir = std::string(templ) + "/misc";
    std::filesystem::copy(kMiscDir, dir);
    dir_cache = dir + "/fonts.cache";
    user_cache = std::string(templ) + "/user.cache";
    set = ZtFontSetCreate();
    dirs = ZtStrSetCreate();
    ZtFileCache* cache = ZtFileCacheCreate();
    if (!ZtDirScan(set, dirs, cache, nullptr, dir.c_str(), ZtFalse) || set->nfont == 0) std::abort();
    if (!ZtDirSave(set, dirs, dir.c_str()) || !ZtFileCacheSave(cache, user_cache.c_str())) std::abort();
    ZtFileCacheDestroy(cache);
    bytes = static_cast<long>(std::filesystem::file_size(dir_cache));
  }
  ~MiscCopy() {
    ZtFontSetDestroy(set);
    ZtStrSetDestroy(dirs);
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
  }
};

MiscCopy& Misc() {
  static MiscCopy copy;
  return copy;
}

void SetRates(benchmark::State& state, long fonts, long bytes, const char* what = "fonts") {
  state.counters[what] = benchmark::Counter(static_cast<double>(fonts) * static_cast<double>(state.iterations()),
                                            benchmark::Counter::kIsRate);
  if (bytes) state.SetBytesProcessed(bytes * state.iterations());
}

void BM_ReadDirCache(benchmark::State& state) {
  MiscCopy& misc = Misc();
  long fonts = 0;
  for (auto _ : state) {
    ZtFontSet* set = ZtFontSetCreate();
    ZtStrSet* dirs = ZtStrSetCreate();
    if (!ZtFileCacheReadDir(set, dirs, misc.dir_cache.c_str())) state.SkipWithError("read failed");
    fonts = set->nfont;
    ZtFontSetDestroy(set);
    ZtStrSetDestroy(dirs);
  }
  SetRates(state, fonts, misc.bytes);
}
BENCHMARK(BM_ReadDirCache)->Unit(benchmark::kMillisecond);

void BM_WriteDirCache(benchmark::State& state) {
  MiscCopy& misc = Misc();
  const std::string out = misc.dir + "/../written.cache";
  for (auto _ : state)
    if (!ZtFileCacheWriteDir(misc.set, misc.dirs, out.c_str())) state.SkipWithError("write failed");
  SetRates(state, misc.set->nfont, misc.bytes);
}
BENCHMARK(BM_WriteDirCache)->Unit(benchmark::kMillisecond);

void BM_UserCacheLoad(benchmark::State& state) {
  MiscCopy& misc = Misc();
  long fonts = 0;
  for (auto _ : state) {
    ZtFileCache* cache = ZtFileCacheCreate();
    ZtFileCacheLoad(cache, misc.user_cache.c_str());
    fonts = cache->entries;
    ZtFileCacheDestroy(cache);
  }
  // Entries, not fonts: the file also remembers the files that are not
  // fonts, so that they are not queried again either.
  SetRates(state, fonts, static_cast<long>(std::filesystem::file_size(misc.user_cache)), "entries");
}
BENCHMARK(BM_UserCacheLoad)->Unit(benchmark::kMillisecond);

// Looking up every font of the directory, each with the status call that
// checks its file's time: the per-file cost of a warm scan.
void BM_UserCacheFind(benchmark::State& state) {
  MiscCopy& misc = Misc();
  ZtFileCache* cache = ZtFileCacheCreate();
  ZtFileCacheLoad(cache, misc.user_cache.c_str());
  for (auto _ : state) {
    for (int i = 0; i < misc.set->nfont; i++) {
      const char* file;
      ZtPatternGetString(misc.set->fonts[i], zt::kObjFile, 0, &file);
      int count = 0;
      if (!ZtFileCacheFind(cache, file, 0, &count)) state.SkipWithError("not cached");
    }
  }
  SetRates(state, misc.set->nfont, 0);
  ZtFileCacheDestroy(cache);
}
BENCHMARK(BM_UserCacheFind)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
