// Building the system font set over three Debian font trees (fonts-dejavu-
// core and -extra, xfonts-base, tex-gyre): cold, with no per-user cache, so
// that every file is opened and queried with FreeType; and warm, from the
// per-user cache that an earlier build wrote, so that no font file is
// opened at all.  The trees carry no "fonts.cache" files, so both builds
// walk every directory.  The figure to watch is fonts per second, and the
// ratio of warm to cold.
//
// BM_FreeTypeFloor is the floor under the cold build: FreeType alone doing
// the work the query cannot avoid over the same trees, in the same run.  It
// opens every face of every file, walks each of the character maps the
// query understands (Unicode, Microsoft Symbol, Apple Roman) and loads
// every mapped glyph once, as the coverage test does (unscaled, unhinted,
// outlines rather than bitmaps where there are outlines).  The
// cold build should stay within 1.2 times it.
#include "ztint.hh"

#include "zt_bench_scratch.hh"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Rate and count per run of what a build found: "fonts", or for the floor
// "faces" (every face opened, fonts or not).
void Report(benchmark::State& state, long count, const std::string& what = "fonts") {
  state.counters[what] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
  state.counters[what + "_per_build"] =
      benchmark::Counter(static_cast<double>(count) / static_cast<double>(state.iterations()));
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

// Loads every glyph that one of the face's character maps reaches, once.
void FloorFace(FT_Face face, std::vector<bool>& seen) {
  seen.assign(static_cast<std::size_t>(face->num_glyphs), false);
  FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
  if (FT_IS_SCALABLE(face)) flags |= FT_LOAD_NO_BITMAP;
  for (int m = 0; m < face->num_charmaps; m++) {
    const FT_Encoding encoding = face->charmaps[m]->encoding;
    if ((encoding != FT_ENCODING_UNICODE && encoding != FT_ENCODING_MS_SYMBOL &&
         encoding != FT_ENCODING_APPLE_ROMAN) ||
        FT_Set_Charmap(face, face->charmaps[m]))
      continue;
    FT_UInt glyph;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph; code = FT_Get_Next_Char(face, code, &glyph)) {
      if (glyph >= seen.size() || seen[glyph]) continue;
      seen[glyph] = true;
      benchmark::DoNotOptimize(FT_Load_Glyph(face, glyph, flags));
    }
  }
}

// Every face of every file below dir; the number of faces.
long FloorTree(FT_Library library, const std::string& dir, std::vector<bool>& seen) {
  long faces = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      faces += FloorTree(library, path, seen);
      continue;
    }
    FT_Long count = 1;
    for (FT_Long id = 0; id < count; id++) {
      FT_Face face;
      if (FT_New_Face(library, path.c_str(), id, &face)) break;
      count = face->num_faces;
      FloorFace(face, seen);
      FT_Done_Face(face);
      faces++;
    }
  }
  closedir(d);
  return faces;
}

void BM_FreeTypeFloor(benchmark::State& state) {
  FT_Library library;
  if (FT_Init_FreeType(&library)) std::abort();
  std::vector<bool> seen;
  long faces = 0;
  for (auto _ : state)
    for (const char* tree : kTrees) faces += FloorTree(library, tree, seen);
  FT_Done_FreeType(library);
  Report(state, faces, "faces");
}
BENCHMARK(BM_FreeTypeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
