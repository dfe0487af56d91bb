// Lookup speed of the resource locator over a generated database of a few
// thousand entries in three sections: a cold read of the path, a warm
// lookup answered from memory, and a name request under KrimsKeepRequested
// that seeks straight to its section in a known file.
#include <benchmark/benchmark.h>

#include <krims/krims.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Stays empty until MakeDatabase has made the directory, which is how later calls know there is
// one.
std::string g_dir;

void RemoveDatabase() {
  // rmdir takes only an empty directory, so the file has to go first.
  unlink((g_dir + "/Krims.upr").c_str());
  rmdir(g_dir.c_str());
}

// perType counts only on the first call: the benchmarks share one database, and later calls return
// its directory at once.
std::string MakeDatabase(int perType) {
  std::string& dir = g_dir;
  if (!dir.empty()) return dir;
  char templ[] = "/tmp/krims-bench-XXXXXX";
  if (!mkdtemp(templ)) std::abort();
  dir = templ;
  // Registered once, after g_dir was constructed, so the handler runs before that string is
  // destroyed.
  std::atexit(RemoveDatabase);
  std::FILE* f = std::fopen((dir + "/Krims.upr").c_str(), "w");
  std::fputs("PS-Resources-1.0\nFontOutline\nFontAFM\nFontFamily\n.\n", f);
  for (const char* type : {"FontOutline", "FontAFM", "FontFamily"}) {
    std::fprintf(f, "%s\n", type);
    for (int i = 0; i < perType; ++i) std::fprintf(f, "Font-%05d=fonts/font-%05d.x\n", i, i);
    std::fputs(".\n", f);
  }
  std::fclose(f);
  return dir;
}

int Lookup(const std::string& dir, const char* type, const char* name) {
  char** names = nullptr;
  char** files = nullptr;
  int n = ListKrimsourceFiles(dir.c_str(), nullptr, type, name, &names, &files);
  if (n > 0) {
    KrimsFree(reinterpret_cast<char*>(names));
    KrimsFree(reinterpret_cast<char*>(files));
  }
  return n;
}

void BM_ColdRead(benchmark::State& state) {
  std::string dir = MakeDatabase(2000);
  SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  for (auto _ : state) {
    // Dropping the storage inside the timed loop forces each pass to read again; the dropping is
    // timed too.
    FreeKrimsourceStorage(1);
    benchmark::DoNotOptimize(Lookup(dir, "FontAFM", "Font-01000"));
  }
  FreeKrimsourceStorage(1);
}
BENCHMARK(BM_ColdRead);

void BM_WarmLookup(benchmark::State& state) {
  std::string dir = MakeDatabase(2000);
  SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  FreeKrimsourceStorage(1);
  // Untimed, so the loop below finds the section already loaded.
  Lookup(dir, "FontAFM", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(Lookup(dir, "FontAFM", "Font-01000"));
  FreeKrimsourceStorage(1);
}
BENCHMARK(BM_WarmLookup);

void BM_RequestedNameFromKnownFile(benchmark::State& state) {
  std::string dir = MakeDatabase(2000);
  SetKrimsourcePolicy(KrimsKeepRequested, 0, nullptr);
  FreeKrimsourceStorage(1);
  // Makes the file known through another section, with no FontFamily name asked for yet.
  Lookup(dir, "FontOutline", "Font-00000");
  int i = 0;
  char name[16];
  for (auto _ : state) {
    // 7 shares no factor with 2000, so all 2000 names come up before one repeats: i = 285 gives
    // 1995, i = 286 gives 2.
    std::snprintf(name, sizeof name, "Font-%05d", (i++ * 7) % 2000);
    benchmark::DoNotOptimize(Lookup(dir, "FontFamily", name));
  }
  SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  FreeKrimsourceStorage(1);
}
BENCHMARK(BM_RequestedNameFromKnownFile);

}  // namespace

BENCHMARK_MAIN();
