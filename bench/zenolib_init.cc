// Start-up and listing: what a program pays on its first font request, and
// for listing the fonts afterwards.
//
// Each timed start begins from nothing current (the previous configuration
// is destroyed untimed) and runs ZtInit in full: the configuration file is
// read and every font directory is walked.
// - Warm: the shipped configuration over this machine's /usr/share/fonts,
//   with the per-user cache an earlier start wrote, so no font file is
//   opened; the directories have no fonts.cache, so each one is still read.
// - DirectoryCaches: the three Debian font trees (DejaVu core, misc PCF,
//   TeX Gyre Type 1) mirrored by symbolic links into scratch directories
//   that carry a fonts.cache each, as zt-cache leaves them, so no directory
//   is walked either.
// Listing runs over the fonts of the warm start: every font projected onto
// its family, or onto family and style.  The figures to watch are
// milliseconds per start and fonts per second.
#include "ztint.hh"

#include "zt_bench_scratch.hh"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kTrees[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/X11/misc",
    "/usr/share/texmf/fonts/type1/public/tex-gyre",
};

// The scratch directory, also HOME; removed at exit.
const std::string& ScratchDir() { return ZtBenchScratchHome("init"); }

// The fonts of the current configuration's system set.
int CurrentFonts() {
  ZtConfig* config = zt::globals.config;
  if (!config || !config->fonts[ZtSetSystem]) std::abort();
  return config->fonts[ZtSetSystem]->nfont;
}

// Starts the library from nothing with ZENOTYPE_FILE naming file; the
// number of fonts it found.
int Start(const std::string& file) {
  setenv("ZENOTYPE_FILE", file.c_str(), 1);
  ZtConfigDestroy(zt::globals.config);
  ZtInit();
  return CurrentFonts();
}

void TimeStarts(benchmark::State& state, const std::string& file) {
  const int fonts = Start(file);  // warms the caches the timed starts read
  for (auto _ : state) {
    state.PauseTiming();
    ZtConfigDestroy(zt::globals.config);
    state.ResumeTiming();
    ZtInit();
  }
  if (CurrentFonts() != fonts) std::abort();
  state.counters["fonts_per_start"] = fonts;
  state.counters["fonts"] =
      benchmark::Counter(static_cast<double>(fonts) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_InitWarm(benchmark::State& state) { TimeStarts(state, ZT_SHIPPED_CONFIG); }
BENCHMARK(BM_InitWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Mirrors each tree into a scratch directory of links, writes its
// fonts.cache, and names the mirrors in a configuration file of their own.
std::string MirroredConfig() {
  std::string conf = "<zenotype>\n<cache>" + ScratchDir() + "/mirror.cache</cache>\n";
  int n = 0;
  for (const char* tree : kTrees) {
    const std::string mirror = ScratchDir() + "/tree" + std::to_string(n++);
    if (mkdir(mirror.c_str(), 0755) != 0) std::abort();
    DIR* d = opendir(tree);
    if (!d) std::abort();
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.' && symlink((std::string(tree) + "/" + e->d_name).c_str(), (mirror + "/" + e->d_name).c_str()) != 0)
        std::abort();
    closedir(d);
    ZtFontSet* fonts = ZtFontSetCreate();
    ZtStrSet* dirs = ZtStrSetCreate();
    if (!ZtDirScan(fonts, dirs, nullptr, nullptr, mirror.c_str(), ZtTrue) || !ZtDirSave(fonts, dirs, mirror.c_str()) ||
        !ZtDirCacheValid(mirror.c_str()))
      std::abort();
    ZtFontSetDestroy(fonts);
    ZtStrSetDestroy(dirs);
    conf += "<dir>" + mirror + "</dir>\n";
  }
  const std::string file = ScratchDir() + "/mirror.conf";
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f || std::fputs((conf + "</zenotype>\n").c_str(), f) < 0 || std::fclose(f) != 0) std::abort();
  return file;
}

void BM_InitDirectoryCaches(benchmark::State& state) {
  static const std::string file = MirroredConfig();
  TimeStarts(state, file);
}
BENCHMARK(BM_InitDirectoryCaches)->Unit(benchmark::kMillisecond)->UseRealTime();

void TimeListing(benchmark::State& state, ZtObjectSet* os) {
  const int fonts = Start(ZT_SHIPPED_CONFIG);
  ZtPattern* all = ZtPatternCreate();
  int listed = 0;
  for (auto _ : state) {
    ZtFontSet* fs = ZtFontList(zt::globals.config, all, os);
    if (!fs) std::abort();
    listed = fs->nfont;
    ZtFontSetDestroy(fs);
  }
  ZtPatternDestroy(all);
  ZtObjectSetDestroy(os);
  state.counters["listed"] = listed;
  state.counters["fonts"] =
      benchmark::Counter(static_cast<double>(fonts) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ListFamilies(benchmark::State& state) { TimeListing(state, ZtObjectSetBuild("family", nullptr)); }
BENCHMARK(BM_ListFamilies)->Unit(benchmark::kMicrosecond);

void BM_ListFamiliesAndStyles(benchmark::State& state) {
  TimeListing(state, ZtObjectSetBuild("family", "style", nullptr));
}
BENCHMARK(BM_ListFamiliesAndStyles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
