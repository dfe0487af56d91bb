// Matching and sorting over font sets of 100, 1,000 and 10,000 fonts.
//
// The sets are made from the patterns of real Debian fonts (the DejaVu
// TrueType faces, the X misc bitmap faces, the TeX Gyre Type 1 faces), each
// copied under many family names and with varied weights, slants, styles
// and pixel sizes, and with the charsets of other real faces, so that a
// request meets the mix of near and far fonts a real installation has.
// The figure to watch is the time per font ("per_font"): matching is one
// pass over the set that drops a font as soon as it cannot win, so it
// should stay flat from 1,000 to 10,000 fonts.
#include "ztint.hh"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kDejaVu[] = {
    "DejaVuSans.ttf",     "DejaVuSans-Bold.ttf",     "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf",
    "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",        "DejaVuSerif-Bold.ttf",
    "DejaVuSerif-Italic.ttf",
};
constexpr const char* kMisc[] = {
    "6x13-ISO8859-1.pcf.gz",  "6x13B-ISO8859-1.pcf.gz", "9x15-ISO8859-1.pcf.gz", "9x15B-ISO8859-1.pcf.gz",
    "10x20-ISO8859-1.pcf.gz", "6x13-ISO8859-5.pcf.gz",  "9x15-ISO8859-7.pcf.gz", "7x13-ISO8859-2.pcf.gz",
    "8x13-ISO8859-1.pcf.gz",  "5x7-ISO8859-1.pcf.gz",
};
constexpr const char* kTexGyre[] = {"qhvr.pfb", "qhvb.pfb", "qhvri.pfb", "qcrr.pfb", "qcrb.pfb",
                                    "qtmr.pfb", "qtmb.pfb", "qtmri.pfb", "qplr.pfb", "qbkr.pfb"};

constexpr int kWeights[] = {0, 100, 180, 200, 210};
constexpr int kSlants[] = {0, 100, 110};
constexpr const char* kStyles[] = {"Regular", "Bold", "Italic", "Oblique", "Book", "Condensed"};

// The real patterns, queried once.
const std::vector<ZtPattern*>& RealFonts() {
  static const std::vector<ZtPattern*> fonts = [] {
    std::vector<ZtPattern*> out;
    auto add = [&](const std::string& file) {
      if (ZtPattern* p = ZtFreeTypeQuery(file.c_str(), 0, nullptr, nullptr)) out.push_back(p);
    };
    for (const char* f : kDejaVu) add(std::string("/usr/share/fonts/truetype/dejavu/") + f);
    for (const char* f : kMisc) add(std::string("/usr/share/fonts/X11/misc/") + f);
    for (const char* f : kTexGyre) add(std::string("/usr/share/texmf/fonts/type1/public/tex-gyre/") + f);
    if (out.size() < 20) {
      std::fprintf(stderr, "the Debian font packages are missing\n");
      std::abort();
    }
    return out;
  }();
  return fonts;
}

// Family names of the generated fonts: they must outlive the patterns.
const std::vector<std::string>& FamilyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 4000; i++) out.push_back("Family " + std::to_string(i));
    return out;
  }();
  return names;
}

void Replace(ZtPattern* p, const char* object, ZtValue v) {
  ZtPatternDel(p, object);
  if (!ZtPatternAdd(p, object, v, ZtTrue)) std::abort();
}

// n fonts: font i is real font i mod the pool, renamed to one of n / 3
// families (the first pool's worth keep their real names), with a weight,
// slant and style of its own and, for one in four, another face's charset;
// bitmap faces get a pixel size of their own.
ZtFontSet* MakeSet(int n) {
  const std::vector<ZtPattern*>& real = RealFonts();
  const int pool = static_cast<int>(real.size());
  ZtFontSet* set = ZtFontSetCreate();
  for (int i = 0; i < n; i++) {
    ZtPattern* p = ZtPatternDuplicate(real[i % pool]);
    if (!p) std::abort();
    if (i >= pool) {
      const std::string& family = FamilyNames()[(i * 7) % (n / 3 + 1) % FamilyNames().size()];
      Replace(p, zt::kObjFamily, ZtValue{ZtTypeString, {.string = family.c_str()}});
      Replace(p, zt::kObjWeight, ZtValue{ZtTypeInteger, {.intValue = kWeights[i % 5]}});
      Replace(p, zt::kObjSlant, ZtValue{ZtTypeInteger, {.intValue = kSlants[(i / 5) % 3]}});
      Replace(p, zt::kObjStyle, ZtValue{ZtTypeString, {.string = kStyles[(i / 3) % 6]}});
      if (ZtPatternFindElt(p, zt::kObjPixelSize))
        Replace(p, zt::kObjPixelSize, ZtValue{ZtTypeDouble, {.doubleValue = 6.0 + i % 30}});
      if (i % 4 == 0) {
        ZtCharSet* cs = nullptr;
        if (ZtPatternGetCharSet(real[(i / 4) % pool], zt::kObjCharSet, 0, &cs) == ZtResultMatch)
          Replace(p, zt::kObjCharSet, ZtValue{ZtTypeCharSet, {.charset = cs}});
      }
    }
    if (!ZtFontSetAdd(set, p)) std::abort();
  }
  return set;
}

ZtFontSet* SetOf(int n) {
  static ZtFontSet* sets[3] = {};
  const int slot = n == 100 ? 0 : n == 1000 ? 1 : 2;
  if (!sets[slot]) sets[slot] = MakeSet(n);
  return sets[slot];
}

// The requests an application makes, with the library's defaults: real
// families, a generated one, bitmap sizes, a charset that few faces cover.
std::vector<ZtPattern*> Requests() {
  static const char* const names[] = {
      "DejaVu Sans-12", "DejaVu Serif:bold:italic", "Fixed:pixelsize=15", "Family 17,Sans-10:bold",
      "TeXGyreHeros,Helvetica:oblique", "NoSuchFont-11", "DejaVu Sans Mono:mono:antialias=true",
  };
  std::vector<ZtPattern*> out;
  for (const char* name : names) {
    ZtPattern* p = ZtNameParse(name);
    ZtDefaultSubstitute(p);
    out.push_back(p);
  }
  ZtCharSet* cyrillic = ZtCharSetCreate();
  for (uint32_t c = 0x410; c < 0x450; c++) ZtCharSetAddChar(cyrillic, c);
  ZtPatternAddCharSet(out[5], zt::kObjCharSet, cyrillic);
  ZtCharSetDestroy(cyrillic);
  return out;
}

void Report(benchmark::State& state, int fonts, size_t requests) {
  state.counters["per_font"] = benchmark::Counter(static_cast<double>(fonts) * static_cast<double>(requests),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// A configuration whose system fonts are the set (lent: taken back before
// the configuration is destroyed).
struct LentConfig {
  ZtConfig* config;
  explicit LentConfig(ZtFontSet* set) : config(ZtConfigCreate()) {
    if (!config) std::abort();
    config->fonts[ZtSetSystem] = set;
  }
  ~LentConfig() {
    config->fonts[ZtSetSystem] = nullptr;
    ZtConfigDestroy(config);
  }
};

void BM_FontSetMatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ZtFontSet* sets[] = {SetOf(n)};
  LentConfig lent(nullptr);
  const std::vector<ZtPattern*> requests = Requests();
  for (auto _ : state) {
    for (ZtPattern* request : requests) {
      ZtResult r = ZtResultMatch;
      ZtPattern* match = ZtFontSetMatch(lent.config, sets, 1, request, &r);
      if (!match) std::abort();
      ZtPatternDestroy(match);
    }
  }
  Report(state, n, requests.size());
  for (ZtPattern* p : requests) ZtPatternDestroy(p);
}
BENCHMARK(BM_FontSetMatch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FontMatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LentConfig lent(SetOf(n));
  const std::vector<ZtPattern*> requests = Requests();
  for (auto _ : state) {
    for (ZtPattern* request : requests) {
      ZtResult r = ZtResultMatch;
      ZtPattern* match = ZtFontMatch(lent.config, request, &r);
      if (!match) std::abort();
      ZtPatternDestroy(match);
    }
  }
  Report(state, n, requests.size());
  for (ZtPattern* p : requests) ZtPatternDestroy(p);
}
BENCHMARK(BM_FontMatch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Sorting scores every font in full and walks them all; the second
// argument is trim.
void BM_FontSetSort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ZtBool trim = state.range(1) ? ZtTrue : ZtFalse;
  ZtFontSet* sets[] = {SetOf(n)};
  const std::vector<ZtPattern*> requests = Requests();
  long kept = 0;
  for (auto _ : state) {
    for (ZtPattern* request : requests) {
      ZtResult r = ZtResultMatch;
      ZtCharSet* coverage = nullptr;
      ZtFontSet* sorted = ZtFontSetSort(nullptr, sets, 1, request, trim, &coverage, &r);
      if (!sorted) std::abort();
      kept += sorted->nfont;
      ZtCharSetDestroy(coverage);
      ZtFontSetSortDestroy(sorted);
    }
  }
  Report(state, n, requests.size());
  state.counters["kept"] = benchmark::Counter(
      static_cast<double>(kept) / static_cast<double>(state.iterations() * requests.size()));
  for (ZtPattern* p : requests) ZtPatternDestroy(p);
}
BENCHMARK(BM_FontSetSort)
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A scratch HOME: configurations name their per-user cache under it, and
  // nothing of the caller's is read.
  const char* tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-bench-match-XXXXXX";
  if (!mkdtemp(home.data())) return 1;
  setenv("HOME", home.c_str(), 1);
  unsetenv("ZT_DEBUG");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rmdir(home.c_str());
  return 0;
}
